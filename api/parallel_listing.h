// The listing of ReadFolderProgressive: the folder's requests spread over the listing workers.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "api/load_folder.h"

namespace qitong::api {

// ReadFolderProgressive with MaxInFlight above 1; `onFoldersComplete` (optional) is called once
// with every folder row when the folder document is complete, before the rows after them are
// given to `onRows`.
FolderContent ReadFolderInParallel(
    std::string_view folderId, std::string_view cookie, const ListingOptions& options,
    const RowsCallback& onRows,
    const std::function<void(const std::vector<DiskRow>&)>& onFoldersComplete);

}  // namespace qitong::api

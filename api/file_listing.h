// The files of one folder, read page by page from "/doupload.php" task 5, as the file document.
#pragma once

#include <string>
#include <string_view>

#include "api/listing_report.h"

namespace qitong::api {

// The file document of `folderId` (empty: "-1", the root) as compact JSON, members in order:
//   "FileNum"  the number m of files, decimal text
//   "FileList" m objects in the service's order, page after page: "id", "name_all", "size",
//              "time", "des" (the answer's text[i].id, ['name_all'], .size, .time, ['is_des'];
//              all texts, numbers in decimal)
// POSTs "task=5&folder_id=" + id + "&pg=" + p for p = 1, 2, ... until the first page whose
// "text" has no entries (an empty array, a missing member, or an answer that is not JSON); that
// page ends the listing and is not listed. A page identical to the one before it also ends the
// listing (a service that ignores "pg" would otherwise be asked forever). The calling thread's
// abort token (net/abort_token.h) ends the paging too: a page that fails ends it.
// `cookie` is sent with every page request.
// `report` (optional) says how the paging ended.
std::string ListFiles(std::string_view folderId, std::string_view cookie,
                      ListingReport* report = nullptr);

}  // namespace qitong::api

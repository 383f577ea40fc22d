// The cells of a transfer list's items as the lists show and save them, for the tests.
#pragma once

#include <optional>
#include <string>

#include "transfer/item_list.h"
#include "transfer/saved_lists.h"

namespace qitong::testutil {

// Cell `column` (transfer::DownloadColumn) of the item at `index`; empty when there is no such
// item.
inline std::string CellOf(const transfer::DownloadList& list, int index, int column) {
  const std::optional<transfer::DownloadItem> item = list.At(index);
  if (!item) return {};
  return transfer::DownloadCells(*item)[static_cast<std::size_t>(column)];
}

}  // namespace qitong::testutil

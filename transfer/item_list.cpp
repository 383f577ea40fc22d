// ItemList: the names of the transfer lists and their duplicate test.
#include "transfer/item_list.h"

#include "core/text.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

std::string DownloadListName() { return "超级列表框_下载列表"_gbk; }
std::string CompletedListName() { return "超级列表框_下载完成"_gbk; }
std::string UploadListName() { return "超级列表框_上传列表"_gbk; }

bool HoldsLink(const DownloadItem& item, std::string_view link) {
  return !link.empty() && item.ShareLink == link;
}

}  // namespace qitong::transfer

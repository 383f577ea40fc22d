// ListFolders: the folder page's entries and one folder-information request per entry.
#include "api/folder_listing.h"

#include "api/disk_answer.h"
#include "api/disk_request.h"
#include "api/folder_operations.h"
#include "api/listing_text.h"
#include "core/json_object.h"
#include "core/text.h"

namespace qitong::api {

using core::literals::operator""_gbk;

std::vector<std::string> CollectBetween(std::string_view text, std::string_view left,
                                        std::string_view right) {
  std::vector<std::string> found;
  // Searches run on the rest of the text from a character boundary (a match always ends on
  // one), so each search starts where the last left off instead of at the start of the text.
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::string_view rest = text.substr(pos);
    const int leftAt = core::FindText(rest, left);
    if (leftAt < 1) break;
    const std::size_t inner = pos + static_cast<std::size_t>(leftAt) - 1 + left.size();
    const int rightAt = core::FindText(text.substr(inner), right);
    if (rightAt < 1) break;
    found.emplace_back(text.substr(inner, static_cast<std::size_t>(rightAt) - 1));
    if (left.empty()) break;  // an empty marker would be found at the same place forever
    pos = inner;
  }
  return found;
}

std::string ListFolders(std::string_view folderId, std::string_view cookie, ListingReport* report) {
  ListingReport scratch;
  ListingReport& r = report != nullptr ? *report : scratch;
  const std::string id = folderId.empty() ? std::string("-1") : std::string(folderId);
  const std::string requestCookie(cookie);

  std::string page =
      GetAccountPage("/mydisk.php?item=files&action=index&folder_node=0&folder_id=" + FormValue(id),
                     requestCookie, &r.FolderPageStatus);
  const std::string user = core::TextBetween(page, "id=\"f_wringurl\">u/", "<");

  core::JsonObject doc;
  SetTextMember(doc, "user", ListingEscape(user));

  const std::string marker = "文件名/夹"_gbk;
  r.FolderMarkerFound = core::FindText(page, marker) > 0;
  page = core::TextAfterLast(page, marker);
  const std::vector<std::string> entries =
      CollectBetween(page, "<a href=\"mydisk.php?item=files&action=index&", "</div>");

  const std::size_t n = entries.size();
  SetTextMember(doc, "FolderNum", std::to_string(n));
  std::string emptyObjects = "[";
  for (std::size_t i = 0; i < n; ++i) emptyObjects += i == 0 ? "{}" : ",{}";
  doc.SetMember("FolderList", emptyObjects + "]", true);

  for (std::size_t i = 0; i < n; ++i) {
    const std::string& entry = entries[i];
    const std::string name = core::TextBetween(entry, "&nbsp;", "<");
    const std::string entryId = core::TextBetween(entry, "folkey(", ")");
    std::string des, pwd, onof, url;
    if (!entryId.empty()) {
      ++r.FolderInfoRequests;
      const core::JsonObject info = ParseAnswer(GetFolderInfo(entryId, requestCookie));
      if (info.TypeOf("info") != core::kJsonTypeObject) ++r.FolderInfoFailures;
      des = ListingEscape(MemberText(info, "info.des"));
      pwd = MemberText(info, "info.pwd");
      onof = MemberText(info, "info.onof");
      url = MemberText(info, "info['new_url']");
    }
    const std::string base = "FolderList[" + std::to_string(i) + "].";
    SetTextMember(doc, base + "id", entryId);
    SetTextMember(doc, base + "name", name);
    SetTextMember(doc, base + "des", des);
    SetTextMember(doc, base + "pwd", pwd);
    SetTextMember(doc, base + "onof", onof);
    SetTextMember(doc, base + "url", url);
  }
  return doc.ToJson();
}

}  // namespace qitong::api

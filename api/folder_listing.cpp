// ListFolders: the folder page's entries and one folder-information request per entry.
#include "api/folder_listing.h"

#include <utility>

#include "api/disk_answer.h"
#include "api/disk_request.h"
#include "api/folder_operations.h"
#include "api/listing_text.h"
#include "core/json_object.h"
#include "core/text.h"

namespace qitong::api {

using core::literals::operator""_gbk;

// Scrapes the subfolders of a folder from an HTML page and completes each with a separate
// information request. ListFolders fetches the page, ReadFolderPage cuts it into entries with
// CollectBetween, and ReadFolderInfoFields reads the answer for each entry. FolderDocument joins
// both by index, so the fields must stay in entry order. Reading and document building work on
// texts alone; the requests are made in ListFolders, which also fills the report.
std::vector<std::string> CollectBetween(std::string_view text, std::string_view left,
                                        std::string_view right) {
  std::vector<std::string> found;
  // Searches run on the rest of the text from a character boundary (a match always ends on
  // one), so each search starts where the last left off instead of at the start of the text.
  std::size_t pos = 0;
  // pos may equal the size when a marker ends the text; substr accepts that and gives an empty
  // rest.
  while (pos <= text.size()) {
    const std::string_view rest = text.substr(pos);
    const int leftAt = core::FindText(rest, left);
    if (leftAt < 1) break;
    // FindText counts from 1, hence the minus 1. For "xxab1;" with markers "ab" and ";", leftAt is
    // 3 and inner is 0 + 3 - 1 + 2 = 4; rightAt is then 2, which leaves the one character "1".
    const std::size_t inner = pos + static_cast<std::size_t>(leftAt) - 1 + left.size();
    const int rightAt = core::FindText(text.substr(inner), right);
    // With no right marker behind this point, no later left marker can have one either, so the
    // search is over.
    if (rightAt < 1) break;
    found.emplace_back(text.substr(inner, static_cast<std::size_t>(rightAt) - 1));
    if (left.empty()) break;  // an empty marker would be found at the same place forever
    pos = inner;
  }
  return found;
}

std::string FolderPagePath(std::string_view folderId) {
  const std::string id = folderId.empty() ? std::string("-1") : std::string(folderId);
  return "/mydisk.php?item=files&action=index&folder_node=0&folder_id=" + FormValue(id);
}

FolderPage ReadFolderPage(std::string_view page) {
  FolderPage read;
  read.User = core::TextBetween(page, "id=\"f_wringurl\">u/", "<");
  const std::string marker = "文件名/夹"_gbk;
  read.MarkerFound = core::FindText(page, marker) > 0;
  // Only the text behind the last list head is searched, so links of the same form further up the
  // page don't become entries.
  const std::string list = core::TextAfterLast(page, marker);
  for (const std::string& entry :
       CollectBetween(list, "<a href=\"mydisk.php?item=files&action=index&", "</div>")) {
    // The braces fill Entry by position, Name and then Id; reordering its members would silently
    // swap the two.
    read.Entries.push_back(
        {core::TextBetween(entry, "&nbsp;", "<"), core::TextBetween(entry, "folkey(", ")")});
  }
  return read;
}

FolderInfoFields ReadFolderInfoFields(std::string_view answer) {
  const core::JsonObject info = ParseAnswer(answer);
  FolderInfoFields fields;
  // A refusal carries a message text in "info" instead of an object, so the type tells the two
  // apart.
  fields.Read = info.TypeOf("info") == core::kJsonTypeObject;
  // Des is escaped here, whereas User is escaped in FolderDocument; escaping either at both places
  // would do it twice.
  fields.Des = ListingEscape(MemberText(info, "info.des"));
  fields.Pwd = MemberText(info, "info.pwd");
  fields.Onof = MemberText(info, "info.onof");
  fields.Url = MemberText(info, "info['new_url']");
  return fields;
}

std::string FolderDocument(const FolderPage& page, const std::vector<FolderInfoFields>& fields) {
  core::JsonObject doc;
  SetTextMember(doc, "user", ListingEscape(page.User));
  const std::size_t n = page.Entries.size();
  SetTextMember(doc, "FolderNum", std::to_string(n));
  std::string emptyObjects = "[";
  for (std::size_t i = 0; i < n; ++i) emptyObjects += i == 0 ? "{}" : ",{}";
  doc.SetMember("FolderList", emptyObjects + "]", true);

  const FolderInfoFields none;
  for (std::size_t i = 0; i < n; ++i) {
    const FolderPage::Entry& entry = page.Entries[i];
    // A fields list shorter than the entries is allowed: the remaining folders take their empty
    // texts from none.
    const FolderInfoFields& f = i < fields.size() ? fields[i] : none;
    const std::string base = "FolderList[" + std::to_string(i) + "].";
    SetTextMember(doc, base + "id", entry.Id);
    SetTextMember(doc, base + "name", entry.Name);
    SetTextMember(doc, base + "des", f.Des);
    SetTextMember(doc, base + "pwd", f.Pwd);
    SetTextMember(doc, base + "onof", f.Onof);
    SetTextMember(doc, base + "url", f.Url);
  }
  return doc.ToJson();
}

void TakeFolderPageReply(ListingReport& report, const Reply& reply) {
  report.FolderPageStatus = reply.Status;
  report.FolderPageReason = reply.Reason;
  // Any other status clears the text, so a reused report keeps no old reason.
  report.FolderPageReasonText =
      reply.Status == 0 ? NoAnswerText(reply.Reason, reply.Host) : std::string();
}

std::vector<FolderEntry> FolderSourceEntries(const FolderSource& source) {
  std::vector<FolderEntry> entries;
  entries.reserve(source.Page.Entries.size());
  const FolderInfoFields none;
  for (std::size_t i = 0; i < source.Page.Entries.size(); ++i) {
    const FolderPage::Entry& entry = source.Page.Entries[i];
    const FolderInfoFields& f = i < source.Fields.size() ? source.Fields[i] : none;
    entries.push_back({StoredText(entry.Id), StoredText(entry.Name), StoredText(f.Des),
                       StoredText(f.Pwd), StoredText(f.Onof), StoredText(f.Url)});
  }
  return entries;
}

std::string ListFolders(std::string_view folderId, std::string_view cookie, ListingReport* report) {
  const FolderSource source = ListFolderSource(folderId, cookie, report);
  return FolderDocument(source.Page, source.Fields);
}

FolderSource ListFolderSource(std::string_view folderId, std::string_view cookie,
                              ListingReport* report) {
  ListingReport scratch;
  ListingReport& r = report != nullptr ? *report : scratch;
  const std::string requestCookie(cookie);

  Reply reply;
  const FolderPage page =
      ReadFolderPage(GetAccountPage(FolderPagePath(folderId), requestCookie, &reply));
  TakeFolderPageReply(r, reply);
  r.FolderMarkerFound = page.MarkerFound;

  std::vector<FolderInfoFields> fields(page.Entries.size());
  for (std::size_t i = 0; i < page.Entries.size(); ++i) {
    const std::string& entryId = page.Entries[i].Id;
    if (entryId.empty()) continue;
    ++r.FolderInfoRequests;
    fields[i] = ReadFolderInfoFields(GetFolderInfo(entryId, requestCookie));
    if (!fields[i].Read) ++r.FolderInfoFailures;
  }
  return {page, std::move(fields)};
}

}  // namespace qitong::api

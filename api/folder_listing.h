// The subfolders of one folder, scraped from the folder page, as the folder document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/disk_types.h"
#include "api/listing_report.h"

namespace qitong::api {

// Every text that stands between an occurrence of `left` and the next occurrence of `right`
// after it, in order (case-sensitive, matches at character boundaries). The next search for
// `left` starts just behind the previous `left`, not behind `right`. Linear in the text. Pure.
std::vector<std::string> CollectBetween(std::string_view text, std::string_view left,
                                        std::string_view right);

// The folder page of `folderId` (empty: "-1", the root) as ListFolders GETs it from the account
// host: "/mydisk.php?item=files&action=index&folder_node=0&folder_id=" + FormValue(id).
std::string FolderPagePath(std::string_view folderId);

// What the folder page says: the user code and the folder entries, in page order. An entry
// without an ID ("folkey(...)" missing) has an empty Id. Pure.
struct FolderPage {
  struct Entry {
    std::string Name;
    std::string Id;
  };
  std::string User;          // as on the page (ListingEscape comes with the document)
  bool MarkerFound = false;  // the list head "文件名/夹" is on the page
  std::vector<Entry> Entries;
};
FolderPage ReadFolderPage(std::string_view page);

// The members a GetFolderInfo answer gives one folder entry of the document. Pure.
struct FolderInfoFields {
  std::string Des;  // ListingEscape'd
  std::string Pwd;
  std::string Onof;
  std::string Url;
  bool Read = false;  // the answer had an "info" object (otherwise every member is empty)
};
FolderInfoFields ReadFolderInfoFields(std::string_view answer);

struct Reply;

// Records how the folder page came in `report`: its status and, when it did not come, why.
void TakeFolderPageReply(ListingReport& report, const Reply& reply);

// The folder document (see ListFolders) of a folder page and the fields of each of its entries
// (`fields[i]` for `page.Entries[i]`; missing ones are empty). Pure.
std::string FolderDocument(const FolderPage& page, const std::vector<FolderInfoFields>& fields);

// What a folder listing read: the page and the fields of each entry, from which the document
// and the entries are made.
struct FolderSource {
  FolderPage Page;
  std::vector<FolderInfoFields> Fields;  // one per entry of Page
};

// The entries of FolderDocument(page, fields), as FolderEntries reads them from it, made
// without the document. Pure.
std::vector<FolderEntry> FolderSourceEntries(const FolderSource& source);

// The folder document of `folderId` (empty: "-1", the root) as compact JSON, members in order:
//   "user"       the account's user code from the page, ListingEscape'd
//   "FolderNum"  the number n of folder entries, decimal text
//   "FolderList" n objects, in page order: "id", "name", "des" (ListingEscape'd), "pwd", "onof",
//                "url" (all texts; the last four from GetFolderInfo)
// GETs the folder page, then one GetFolderInfo per entry that has an ID, one after another. An
// entry without an ID gets empty "id", "des", "pwd", "onof" and "url" and costs no request. A
// page without "文件名/夹" (or no page at all) gives "FolderNum" "0" and an empty list.
// `cookie` is sent with every request; merging answer cookies never changes it. `report`
// (optional) says what could not be read.
std::string ListFolders(std::string_view folderId, std::string_view cookie,
                        ListingReport* report = nullptr);
// ListFolders, giving what it read instead of the document.
FolderSource ListFolderSource(std::string_view folderId, std::string_view cookie,
                              ListingReport* report = nullptr);

}  // namespace qitong::api

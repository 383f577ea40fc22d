// The files of one folder, read page by page from "/doupload.php" task 5, as the file document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/listing_report.h"
#include "core/json_object.h"

namespace qitong::api {

// The body of the request for file page `page` (from 1) of `folderId` (empty: "-1"):
// "task=5&folder_id=" + FormValue(id) + "&pg=" + page.
std::string FilePageBody(std::string_view folderId, int page);

// The end rules of the paging (see ListFiles), applied to the answers of pages 1, 2, ... in
// order, wherever they come from. Writes the file members of `report` as ListFiles describes
// (FilesComplete, FilesRefused and FileEndMessage are reset when it is made); `report` must
// outlive it.
class FilePaging {
 public:
  explicit FilePaging(ListingReport& report);

  // Takes the answer to page Next() and its HTTP status (0: no answer). True when the page was
  // listed and the paging goes on; false when it ended the paging (and is not listed). Must not
  // be called once Ended().
  bool Take(std::string answer, int status);

  int Next() const { return next_; }
  bool Ended() const { return ended_; }
  // Entries of the last page listed (0 before the first).
  int LastCount() const { return lastCount_; }
  // The answers of the pages listed, parsed, in page order.
  const std::vector<core::JsonObject>& Pages() const { return pages_; }
  // The file document of the pages listed.
  std::string Document() const;

 private:
  ListingReport& report_;
  std::vector<core::JsonObject> pages_;
  std::string previousAnswer_;
  int next_ = 1;
  int lastCount_ = 0;
  bool ended_ = false;
};

// The file document (see ListFiles) of parsed task 5 answers, their entries in order. Pure.
std::string FileListDocument(const std::vector<core::JsonObject>& pages);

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

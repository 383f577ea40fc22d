// The files of one folder, read page by page from "/doupload.php" task 5, as the file document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/disk_types.h"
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
  // The entries of the pages listed, in page order, as the file document holds them.
  const std::vector<FileEntry>& Entries() const { return entries_; }
  std::vector<FileEntry> TakeEntries() { return std::move(entries_); }
  // Pages listed, and where page `index` (from 0) ends in Entries().
  std::size_t PageCount() const { return pageEnds_.size(); }
  std::size_t PageEnd(std::size_t index) const { return pageEnds_[index]; }

 private:
  ListingReport& report_;
  std::vector<FileEntry> entries_;
  std::vector<std::size_t> pageEnds_;
  std::string previousAnswer_;
  int next_ = 1;
  int lastCount_ = 0;
  bool ended_ = false;
};

// The entries of one task 5 answer (`answer`, code page 936) as a file document holds them
// (StoredText of the answer's text[i].id, ['name_all'], .size, .time, ['is_des'] read as
// MemberText reads them), one per element of "text"; false when "text" has fewer than one
// element or the answer is not JSON (then `entries` is left empty). An answer of ASCII text, the
// form the service writes (it escapes every other character), is read without being converted
// and without a tree: only the five members of each entry are. Pure.
bool ReadFilePage(std::string_view answer, std::vector<FileEntry>& entries);
// The same read of an answer parsed as a tree (the way every answer that is not ASCII is read).
std::vector<FileEntry> FilePageEntries(const core::JsonObject& page);

// The file document (see ListFiles) of file entries, in order. Pure.
std::string FileListDocument(const std::vector<FileEntry>& files);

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
// ListFiles, giving the entries instead of the document (FileListDocument of them is the
// document ListFiles gives).
std::vector<FileEntry> ListFileEntries(std::string_view folderId, std::string_view cookie,
                                       ListingReport* report = nullptr);

}  // namespace qitong::api

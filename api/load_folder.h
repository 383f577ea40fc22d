// Reading one folder of the disk: both listing documents, their typed entries and the rows of
// the disk list.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/disk_types.h"
#include "api/folder_listing.h"
#include "api/listing_report.h"
#include "api/listing_workers.h"

namespace qitong::api {

// One row of the disk list. Folders have the icon 0 (kIconFolder); every other icon is a file:
// front ends tell the two apart by the icon alone.
struct DiskRow {
  std::string Title;  // folder "name" or file "name_all" (code page 936)
  int Icon = 0;       // 0 for a folder, IconForName of the title for a file
  std::string Id;     // the ID as the service gave it; requests use this text, never a number
  // What a details view shows beside the title, as the listing gave it (code page 936): a file's
  // "size" and "time" as the service writes them (empty for a folder); a folder's description
  // as the listing stores it (ListingEscape'd; empty for a file, whose listing only says whether
  // it has one).
  std::string Size;
  std::string Time;
  std::string Description;
  bool HasDescription = false;  // a folder's description is not empty; a file's "is_des" is set
  bool IsFolder() const { return Icon == 0; }
};

// A folder's content as read from the service: the entries, each page read once. The
// documents and the rows are made from them when a caller asks.
struct FolderContent {
  std::string FolderId;              // the ID the load was asked for, as given
  std::vector<FolderEntry> Folders;  // the folder document's entries, in page order
  std::vector<FileEntry> Files;      // the file document's entries, in the service's order
  ListingReport Report;
  FolderSource FolderRead;  // what the folder document is made of

  // The folder document (ListFolders) and the file document (ListFiles), byte for byte.
  std::string FolderListJson() const;
  std::string FileListJson() const;
  // Folder rows in page order, then file rows in the service's order.
  std::vector<DiskRow> Rows() const;
};

// The entries of a folder document (FolderList[i]) and of a file document (FileList[j]);
// documents that do not parse give none. Pure.
std::vector<FolderEntry> FolderEntries(std::string_view folderListJson);
std::vector<FileEntry> FileEntries(std::string_view fileListJson);

// The disk-list rows of entries: a folder's name with icon 0, its id and its description; a
// file's name_all with IconForName of it, its id, size, time and description flag. Pure.
std::vector<DiskRow> FolderRows(const std::vector<FolderEntry>& folders);
std::vector<DiskRow> FileRows(std::span<const FileEntry> files);

// How a listing spreads its requests. The defaults are what ReadFolder uses.
struct ListingOptions {
  // Requests of the listing under way at once (at most kListingWorkers, api/listing_workers.h).
  // 1 or less: the listing the sequential way, ListFolders then ListFiles on the calling thread,
  // one request after another.
  int MaxInFlight = kListingWorkers;
  // File pages asked ahead of the page the paging takes next. Pages are asked ahead only after a
  // full page (kFullFilePage entries or more): after a shorter page, the last one with entries,
  // only the next page is asked. 1: one file page at a time. The default keeps every worker
  // busy: a folder then costs about one round trip per MaxInFlight pages.
  int FilePagesAhead = kListingWorkers;
};

// A page of the service's file listing holds this many entries, except the last one with entries.
inline constexpr int kFullFilePage = 18;

// Rows that have become final, in their final order: each call continues the rows of the calls
// before it, and together they are FolderContent::Rows().
using RowsCallback = std::function<void(const std::vector<DiskRow>& rows)>;

// Reads the folder as ListFolders and ListFiles do, with the same requests byte for byte and the
// same FolderContent, but a few requests at a time on the listing worker threads
// (api/listing_workers.h): the folder page, then the details of its folders (GetFolderInfo),
// beside the file pages, at most `options.MaxInFlight` requests under way, file pages at most
// `options.FilePagesAhead` ahead of the paging. The requests watch the calling thread's abort
// token (net/abort_token.h); an abort ends the listing within moments: no request is started
// after it, the ones under way end, and the result holds what was read before it (the requests
// that were not made count as failed ones, as in an aborted sequential listing). The cost of
// asking ahead: the pages asked before the paging has seen where the folder ends, up to
// FilePagesAhead - 1 page requests more than the sequential listing makes
// (ListingReport::FilePagesBeyondEnd); none when the folder ends on a short page that came in
// before more pages were asked. The same holds for a paging that ends with a failed, refused or
// repeated page. The entries are those of the sequential listing, entry for entry.
//
// `onRows` (optional) is called on the calling thread with the rows that have become final, as
// soon as they have: the folder rows in page order, a folder row once its own details and those
// of every folder before it are in; then the file rows page by page, once every folder row has
// been given. Nothing given is ever taken back or reordered; no call comes after an abort is seen
// or after the function returns. Any thread; blocks until the listing has ended.
FolderContent ReadFolderProgressive(std::string_view folderId, std::string_view cookie,
                                    const RowsCallback& onRows, const ListingOptions& options = {});

// ReadFolderProgressive with the default options, `onFolderRows` (optional) called once with
// every folder row as soon as the folder document is complete (the file pages may have been
// asked already), on the calling thread.
FolderContent ReadFolder(std::string_view folderId, std::string_view cookie,
                         const std::function<void(const std::vector<DiskRow>&)>& onFolderRows = {});

}  // namespace qitong::api

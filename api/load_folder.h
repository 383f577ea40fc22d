// Reading one folder of the disk: both listing documents, their typed entries and the rows of
// the disk list.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/disk_types.h"
#include "api/listing_report.h"

namespace qitong::api {

// One row of the disk list. Folders have the icon 0 (kIconFolder); every other icon is a file:
// front ends tell the two apart by the icon alone.
struct DiskRow {
  std::string Title;  // folder "name" or file "name_all" (code page 936)
  int Icon = 0;       // 0 for a folder, IconForName of the title for a file
  std::string Id;     // the ID as the service gave it; requests use this text, never a number
  bool IsFolder() const { return Icon == 0; }
};

// A folder's content as read from the service.
struct FolderContent {
  std::string FolderId;              // the ID the load was asked for, as given
  std::string FolderListJson;        // the folder document (ListFolders)
  std::string FileListJson;          // the file document (ListFiles)
  std::vector<FolderEntry> Folders;  // the folder document's entries, in page order
  std::vector<FileEntry> Files;      // the file document's entries, in the service's order
  std::vector<DiskRow> Rows;  // folder rows in page order, then file rows in the service's order
  ListingReport Report;
};

// The entries of a folder document (FolderList[i]) and of a file document (FileList[j]);
// documents that do not parse give none. Pure.
std::vector<FolderEntry> FolderEntries(std::string_view folderListJson);
std::vector<FileEntry> FileEntries(std::string_view fileListJson);

// The disk-list rows of entries: a folder's name with icon 0 and its id; a file's name_all with
// IconForName of it and its id. Pure.
std::vector<DiskRow> FolderRows(const std::vector<FolderEntry>& folders);
std::vector<DiskRow> FileRows(const std::vector<FileEntry>& files);

// ListFolders, then ListFiles, of `folderId` with `cookie`. `onFolderRows` (optional) is called
// with the folder rows as soon as the folder document is complete, before the files are asked
// for, on the calling thread. Any thread; blocks for every request of the listing.
FolderContent ReadFolder(std::string_view folderId, std::string_view cookie,
                         const std::function<void(const std::vector<DiskRow>&)>& onFolderRows = {});

}  // namespace qitong::api

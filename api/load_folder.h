// The data part of loading one folder into the disk list: both documents, the rows, and the
// listing state of AppState.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
  std::string FolderId;        // the ID the load was asked for, as given
  std::string FolderListJson;  // the folder document (ListFolders)
  std::string FileListJson;    // the file document (ListFiles)
  std::vector<DiskRow> Rows;   // folder rows in page order, then file rows in the service's order
  ListingReport Report;
};

// The rows of a folder document (FolderList[i].name, icon 0, FolderList[i].id) and of a file
// document (FileList[j].name_all, IconForName, FileList[j].id). Documents that do not parse give
// no rows. Pure.
std::vector<DiskRow> FolderRows(std::string_view folderListJson);
std::vector<DiskRow> FileRows(std::string_view fileListJson);

// ListFolders, then ListFiles, of `folderId` with `cookie` (empty: a copy of
// App().SessionCookie; then call on the session's thread). `onFolderRows` (optional) is called
// with the folder rows as soon as the folder document is complete, before the files are asked
// for, on the calling thread. Touches no other AppState field, so a front end may run it off the
// window thread with a cookie copy and store the result with StoreFolderContent afterwards.
FolderContent ReadFolder(std::string_view folderId, std::string_view cookie = {},
                         const std::function<void(const std::vector<DiskRow>&)>& onFolderRows = {});

// Stores a read folder as the current listing: App().CurrentFolderId, FolderListJson and
// FileListJson. Call on the window thread.
void StoreFolderContent(const FolderContent& content);

// The whole data part of a folder load on the calling thread: CurrentFolderId := folderId first,
// then ReadFolder with the session cookie, then FolderListJson and FileListJson are stored.
// Returns the content with its rows, which the front end puts on screen and follows with the
// listing sound.
FolderContent LoadFolder(std::string_view folderId);

}  // namespace qitong::api

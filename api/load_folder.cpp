// Reading a folder's two documents into disk-list rows and the listing state.
#include "api/load_folder.h"

#include "api/disk_request.h"
#include "api/file_icons.h"
#include "api/file_listing.h"
#include "api/folder_listing.h"
#include "core/app_state.h"
#include "core/json_object.h"

namespace qitong::api {

std::vector<DiskRow> FolderRows(std::string_view folderListJson) {
  std::vector<DiskRow> rows;
  core::JsonObject doc;
  if (!doc.Parse(folderListJson)) return rows;
  const int n = doc.Count("FolderList");
  for (int i = 0; i < n; ++i) {
    const std::string base = "FolderList[" + std::to_string(i) + "].";
    rows.push_back({doc.GetText(base + "name"), kIconFolder, doc.GetText(base + "id")});
  }
  return rows;
}

std::vector<DiskRow> FileRows(std::string_view fileListJson) {
  std::vector<DiskRow> rows;
  core::JsonObject doc;
  if (!doc.Parse(fileListJson)) return rows;
  const int m = doc.Count("FileList");
  for (int j = 0; j < m; ++j) {
    const std::string base = "FileList[" + std::to_string(j) + "].";
    std::string name = doc.GetText(base + "name_all");
    const int icon = IconForName(name);
    rows.push_back({std::move(name), icon, doc.GetText(base + "id")});
  }
  return rows;
}

FolderContent ReadFolder(std::string_view folderId, std::string_view cookie,
                         const std::function<void(const std::vector<DiskRow>&)>& onFolderRows) {
  FolderContent content;
  content.FolderId = std::string(folderId);
  const std::string requestCookie = CookieOrSession(cookie);
  content.FolderListJson = ListFolders(folderId, requestCookie, &content.Report);
  content.Rows = FolderRows(content.FolderListJson);
  if (onFolderRows) onFolderRows(content.Rows);
  content.FileListJson = ListFiles(folderId, requestCookie, &content.Report);
  std::vector<DiskRow> files = FileRows(content.FileListJson);
  content.Rows.insert(content.Rows.end(), std::make_move_iterator(files.begin()),
                      std::make_move_iterator(files.end()));
  return content;
}

void StoreFolderContent(const FolderContent& content) {
  core::AppState& app = core::App();
  app.CurrentFolderId = content.FolderId;
  app.FolderListJson = content.FolderListJson;
  app.FileListJson = content.FileListJson;
}

FolderContent LoadFolder(std::string_view folderId) {
  core::App().CurrentFolderId = std::string(folderId);
  FolderContent content = ReadFolder(folderId);
  StoreFolderContent(content);
  return content;
}

}  // namespace qitong::api

// Reading a folder's two documents into entries and disk-list rows.
#include "api/load_folder.h"

#include <iterator>

#include "api/file_icons.h"
#include "api/file_listing.h"
#include "api/folder_listing.h"
#include "api/parallel_listing.h"
#include "core/json_object.h"
#include "net/abort_token.h"

namespace qitong::api {

// ParallelListing calls this both on one-entry documents for early rows and on the whole document
// for the result, so an entry must depend on nothing but its own object, or the two would differ.
std::vector<FolderEntry> FolderEntries(std::string_view folderListJson) {
  std::vector<FolderEntry> entries;
  core::JsonObject doc;
  if (!doc.Parse(folderListJson)) return entries;
  const int n = doc.Count("FolderList");
  for (int i = 0; i < n; ++i) {
    // The index goes into the member path: i = 2 reads "FolderList[2].id", "FolderList[2].name"
    // and so on. The values below are positional and must follow the member order of FolderEntry.
    const std::string base = "FolderList[" + std::to_string(i) + "].";
    entries.push_back({doc.GetText(base + "id"), doc.GetText(base + "name"),
                       doc.GetText(base + "des"), doc.GetText(base + "pwd"),
                       doc.GetText(base + "onof"), doc.GetText(base + "url")});
  }
  return entries;
}

std::vector<FileEntry> FileEntries(std::string_view fileListJson) {
  std::vector<FileEntry> entries;
  core::JsonObject doc;
  if (!doc.Parse(fileListJson)) return entries;
  const int m = doc.Count("FileList");
  for (int j = 0; j < m; ++j) {
    const std::string base = "FileList[" + std::to_string(j) + "].";
    entries.push_back({doc.GetText(base + "id"), doc.GetText(base + "name_all"),
                       doc.GetText(base + "size"), doc.GetText(base + "time"),
                       doc.GetText(base + "des")});
  }
  return entries;
}

std::string FolderContent::FolderListJson() const {
  return FolderDocument(FolderRead.Page, FolderRead.Fields);
}

std::string FolderContent::FileListJson() const { return FileListDocument(Files); }

std::vector<DiskRow> FolderContent::Rows() const {
  std::vector<DiskRow> rows = FolderRows(Folders);
  std::vector<DiskRow> files = FileRows(Files);
  rows.insert(rows.end(), std::make_move_iterator(files.begin()),
              std::make_move_iterator(files.end()));
  return rows;
}

// Gives exactly one row per folder, in the same order; ReadFolderProgressive counts on this to
// find where the file rows begin.
std::vector<DiskRow> FolderRows(const std::vector<FolderEntry>& folders) {
  std::vector<DiskRow> rows;
  rows.reserve(folders.size());
  for (const FolderEntry& folder : folders) {
    // The reference is used only within this pass, before the next row is added. Size and Time
    // keep their empty defaults.
    DiskRow& row = rows.emplace_back();
    row.Title = folder.Name;
    row.Icon = kIconFolder;
    row.Id = folder.Id;
    row.Description = folder.Description;
    row.HasDescription = !folder.Description.empty();
  }
  return rows;
}

std::vector<DiskRow> FileRows(std::span<const FileEntry> files) {
  std::vector<DiskRow> rows;
  rows.reserve(files.size());
  for (const FileEntry& file : files) {
    DiskRow& row = rows.emplace_back();
    row.Title = file.Name;
    row.Icon = IconForName(file.Name);
    row.Id = file.Id;
    row.Size = file.Size;
    row.Time = file.Time;
    // The flag is a number ("1") or a text; nothing and "0" say there is none.
    row.HasDescription = !file.HasDescription.empty() && file.HasDescription != "0";
  }
  return rows;
}

namespace {

// ListFolders, then ListFiles, one request after another on the calling thread.
FolderContent ReadFolderOneByOne(
    std::string_view folderId, std::string_view cookie,
    const std::function<void(const std::vector<DiskRow>&)>& onFolderRows) {
  FolderContent content;
  content.FolderId = std::string(folderId);
  content.FolderRead = ListFolderSource(folderId, cookie, &content.Report);
  content.Folders = FolderSourceEntries(content.FolderRead);
  if (onFolderRows) onFolderRows(FolderRows(content.Folders));
  content.Files = ListFileEntries(folderId, cookie, &content.Report);
  return content;
}

}  // namespace

FolderContent ReadFolderProgressive(std::string_view folderId, std::string_view cookie,
                                    const RowsCallback& onRows, const ListingOptions& options) {
  if (options.MaxInFlight > 1) return ReadFolderInParallel(folderId, cookie, options, onRows, {});
  std::function<void(const std::vector<DiskRow>&)> onFolderRows;
  if (onRows) {
    onFolderRows = [&onRows](const std::vector<DiskRow>& folders) {
      if (!folders.empty() && !net::CurrentThreadAborted()) onRows(folders);
    };
  }
  FolderContent content = ReadFolderOneByOne(folderId, cookie, onFolderRows);
  if (onRows && !content.Files.empty() && !net::CurrentThreadAborted()) {
    onRows(FileRows(content.Files));
  }
  return content;
}

FolderContent ReadFolder(std::string_view folderId, std::string_view cookie,
                         const std::function<void(const std::vector<DiskRow>&)>& onFolderRows) {
  // The first empty braces are the default options, the second an empty onRows, so rows are
  // reported only through onFolderRows, which is also called when the folder has no subfolders.
  return ReadFolderInParallel(folderId, cookie, {}, {}, onFolderRows);
}

}  // namespace qitong::api

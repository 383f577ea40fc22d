// DownloadRow and UploadRow: the columns of the transfer lists, and the local file of a row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "transfer/row_list.h"

namespace qitong::transfer {

// The eight cells of a row of the download list and of the completed list.
struct DownloadColumn {
  static constexpr int kSerial = 0;      // 序号
  static constexpr int kFileName = 1;    // 文件名
  static constexpr int kFileSize = 2;    // 文件大小
  static constexpr int kProgress = 3;    // 下载进度
  static constexpr int kShareLink = 4;   // 文件外链 (duplicates are found on this cell)
  static constexpr int kPassword = 5;    // 文件密码
  static constexpr int kSaveDir = 6;     // 保存位置, ending with "/"
  static constexpr int kDirectLink = 7;  // 文件直链, used only when 文件外链 is empty
  static constexpr int kCount = 8;
};

// The six cells of a row of the upload list.
struct UploadColumn {
  static constexpr int kSerial = 0;    // 序号
  static constexpr int kFileName = 1;  // 文件名
  static constexpr int kFileSize = 2;  // 文件大小
  static constexpr int kState = 3;     // 上传状态
  static constexpr int kFilePath = 4;  // 文件路径: the file's directory, ending with "/"
  static constexpr int kFolderId = 5;  // 文件夹ID
  static constexpr int kCount = 6;
};

// A row of a download list is a ListRow with DownloadColumn::kCount cells.
using DownloadRow = ListRow;
using UploadRow = ListRow;

// The cells of a new download row (序号 is filled in when it is appended).
std::vector<std::string> DownloadRowCells(std::string fileName, std::string fileSize,
                                          std::string progress, std::string shareLink,
                                          std::string password, std::string saveDir,
                                          std::string directLink);

// Control names of the lists (keys of the saved lists), code page 936.
std::string DownloadListName();   // 超级列表框_下载列表
std::string CompletedListName();  // 超级列表框_下载完成
std::string UploadListName();     // 超级列表框_上传列表

// The fixed texts of the rows, code page 936.
std::string WaitingDownloadText();  // 等待下载
std::string WaitingSizeText();      // 等待计算

// The name a row's file gets on disk: only the last component of `fileName` counts (everything
// up to its last "/" or "\\", found as whole characters of code page 936, is left out), control
// characters are removed, and an empty result, "." or ".." becomes "未知文件". So the file always
// lies in its save directory.
std::string SafeLocalFileName(std::string_view fileName);

// The local file of a row: `saveDir`, a "/" when it does not end with one, and
// SafeLocalFileName(fileName).
std::string LocalFileOf(std::string_view saveDir, std::string_view fileName);
std::string LocalFileOfRow(const DownloadRow& row);

}  // namespace qitong::transfer

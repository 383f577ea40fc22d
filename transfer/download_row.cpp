// DownloadRow and UploadRow: the columns of the transfer lists, and the local file of a row.
#include "transfer/download_row.h"

#include "core/text.h"
#include "platform/codepage.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

// The order must match DownloadColumn, since cells are read by index; the empty first cell is the
// serial number.
std::vector<std::string> DownloadRowCells(std::string fileName, std::string fileSize,
                                          std::string progress, std::string shareLink,
                                          std::string password, std::string saveDir,
                                          std::string directLink) {
  return {std::string(),        std::move(fileName), std::move(fileSize), std::move(progress),
          std::move(shareLink), std::move(password), std::move(saveDir),  std::move(directLink)};
}

std::string DownloadListName() { return "超级列表框_下载列表"_gbk; }
std::string CompletedListName() { return "超级列表框_下载完成"_gbk; }
std::string UploadListName() { return "超级列表框_上传列表"_gbk; }
std::string WaitingDownloadText() { return "等待下载"_gbk; }
std::string WaitingSizeText() { return "等待计算"_gbk; }

// Finds the start of the last component first and then copies from there, so "a/b\c.txt" gives
// "c.txt".
std::string SafeLocalFileName(std::string_view fileName) {
  // Walk whole characters: a trail byte may equal "\\" (or "|"), and must not split the name.
  std::size_t start = 0;
  for (std::size_t i = 0; i < fileName.size();) {
    auto byte = static_cast<unsigned char>(fileName[i]);
    if (platform::IsLeadByte(byte) && i + 1 < fileName.size()) {
      i += 2;
      continue;
    }
    if (byte == '/' || byte == '\\') start = i + 1;
    ++i;
  }
  std::string name;
  for (std::size_t i = start; i < fileName.size();) {
    auto byte = static_cast<unsigned char>(fileName[i]);
    if (platform::IsLeadByte(byte) && i + 1 < fileName.size()) {
      name.append(fileName.substr(i, 2));
      i += 2;
      continue;
    }
    // A lead byte that gets here is the last byte of the name with no trail byte after it; it is
    // dropped, as half a character would make the name invalid.
    if (byte >= 0x20 && byte != 0x7F && !platform::IsLeadByte(byte)) name.push_back(fileName[i]);
    ++i;
  }
  // Tested after the filtering, so "dir/" and a name made only of control characters get the
  // substitute name too.
  if (name.empty() || name == "." || name == "..") return "未知文件"_gbk;
  return name;
}

std::string LocalFileOf(std::string_view saveDir, std::string_view fileName) {
  std::string path(saveDir);
  // An empty directory gets no slash, as that would turn the bare file name into a path at the
  // root.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + SafeLocalFileName(fileName);
}

std::string LocalFileOfRow(const DownloadRow& row) {
  return LocalFileOf(row.Cell(DownloadColumn::kSaveDir), row.Cell(DownloadColumn::kFileName));
}

}  // namespace qitong::transfer

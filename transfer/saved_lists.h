// Saved transfer lists: the rows of a list as one Base64 value in a file of its own beside the
// configuration file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "transfer/item_list.h"

namespace qitong::transfer {

// The list text: every row from the top, each cell but the last of its row followed by "|",
// the last by CR LF. A cell that holds "|", CR, LF or ESC (0x1B) stores them escaped as ESC "p",
// ESC "r", ESC "n" and ESC "e", so such a cell still loads back whole; cells without these bytes
// are stored exactly as they are. Bytes are scanned as code-936 characters: a "|" that is the
// second byte of a character is part of that character, never a separator, and is not escaped.
// A lone lead byte at the end of a cell (a broken character) is stored as "?". docs/saved-lists.md
// gives the reasons.
std::string EncodeListText(const std::vector<std::vector<std::string>>& rows);

// The rows of a list text: split at CR LF (no row after the last CR LF), each piece split at
// "|" (an empty piece between two separators counts, an empty piece after the last "|" is
// dropped), escapes undone. Rows keep as many cells as they have pieces. Pure.
std::vector<std::vector<std::string>> DecodeListText(std::string_view text);

// The columns of a saved download row, the order of DownloadCells.
struct DownloadColumn {
  static constexpr int kSerial = 0;      // 序号
  static constexpr int kFileName = 1;    // 文件名
  static constexpr int kFileSize = 2;    // 文件大小
  static constexpr int kProgress = 3;    // 下载进度
  static constexpr int kShareLink = 4;   // 文件外链
  static constexpr int kPassword = 5;    // 文件密码
  static constexpr int kSaveDir = 6;     // 保存位置
  static constexpr int kDirectLink = 7;  // 文件直链
  static constexpr int kCount = 8;
};

// The eight cells of a download item in column order (序号, 文件名, 文件大小, 下载进度, 文件外链,
// 文件密码, 保存位置, 文件直链), as the lists show and save them.
std::vector<std::string> DownloadCells(const DownloadItem& item);
// The item saved as `cells` (missing cells are empty). Read so that DownloadCells gives the same
// cells back for every row the program writes: a size text FormatSize writes becomes its byte
// count, other size texts stay the listed size; 下载进度 gives the state ("等待下载" waiting,
// "100%" done, another percent or byte count stopped with what was received, anything else a
// failure with that text).
DownloadItem DownloadItemOfCells(const std::vector<std::string>& cells);

// Where a list is saved: a file of its own beside the configuration file (ConfigFile() +
// ".downloads" for the download list, ".completed" for the completed list, ".uploads" for the
// upload list, ".list-" and the hexadecimal bytes of the name for any other), holding the Base64
// of the list text on one line, as the key of section "超级列表框" held it in the previous layout.
// A setting or the window placement never rewrites a list, and a list never rewrites the
// configuration, except once: the first save of a list whose configuration still holds its key
// there removes that key (docs/saved-lists.md).
std::string ListFile(std::string_view listName);

// Writes every item of `list` to its file: Base64 of the list text; an empty list is an empty
// file. The file is replaced atomically (the old or the new content, never a mixture) under a
// cross-process lock on "<file>.lock". When another program wrote the file since this process
// last loaded or saved it, the rows it holds that this process neither holds nor held are kept,
// written after this list's rows, so two programs saving at once lose no row (a row this process
// removed is not brought back). A list still as this process last saved it, with its file
// unchanged, is not written again. False when the file could not be written. Thread-safe.
bool SaveList(const DownloadList& list);

// Saves the download list and the completed list as SaveList does, so that a process killed at
// any moment keeps every item in at least one of them. The download worker first puts a finished
// item into `completed`, then takes it out of `downloads`; so the items of `downloads` are copied
// before those of `completed` (an item moving in between is in both copies, never in neither),
// and `completed` is written first (a crash between the two writes leaves a finished item in both
// saved lists, and the next run finds its file complete). A list that did not change since its
// last save is not written. False when a write failed. Thread-safe.
bool SaveTransferLists(const DownloadList& downloads, const DownloadList& completed);

// Appends the items saved for list.Name(): from its file, or, while there is none, from the key
// of section "超级列表框" of the configuration file (the previous layout, read as it is). None when
// neither holds any. A value that does not decode yields the items it holds up to where it
// breaks. Returns the items added. Thread-safe.
int LoadList(DownloadList& list);

}  // namespace qitong::transfer

// Saved transfer lists: each list as one Base64 value in a file of its own beside the configuration.
#include "transfer/saved_lists.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/text.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/file_system.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

// Turns transfer lists into configuration values and back. On saving, each item becomes eight text
// cells, the cells of all rows become one escaped text, and its Base64 form is stored under the
// list's name; LoadList takes the same steps in reverse. An item's state has no cell of its own:
// DownloadItemOfCells works it out from the size and progress texts, so those wordings and their
// reading must change together. The encoder and decoder must likewise agree on the escapes and on
// passing over two-byte characters whole.
constexpr char kEscape = '\x1B';

void AppendEscapedCell(std::string& out, std::string_view cell) {
  for (std::size_t i = 0; i < cell.size(); ++i) {
    char byte = cell[i];
    // The second byte of a code-936 character can be 0x7C, the value of "|", so pairs are copied
    // before the switch can look at them.
    if (platform::IsLeadByte(static_cast<unsigned char>(byte))) {
      if (i + 1 < cell.size()) {
        out.push_back(byte);
        out.push_back(cell[++i]);
      } else {
        out.push_back('?');  // a broken last character would swallow the separator after it
      }
      continue;
    }
    switch (byte) {
      case '|':
        out += "\x1Bp";
        break;
      case '\r':
        out += "\x1Br";
        break;
      case '\n':
        out += "\x1Bn";
        break;
      case kEscape:
        // Split in two because \x takes in every hex digit that follows: in one piece, the "e"
        // would become part of the number. The letters p, r and n are not hex digits, so the other
        // escapes need no split.
        out +=
            "\x1B"
            "e";
        break;
      default:
        out.push_back(byte);
    }
  }
}

char Unescaped(char code) {
  switch (code) {
    case 'p':
      return '|';
    case 'r':
      return '\r';
    case 'n':
      return '\n';
    default:
      // Takes "e" and also any unknown code, whose letter is then lost.
      return kEscape;
  }
}

// Calls `row(cells)` for every row of a list text, in order, as DecodeListText splits them; the
// cells are reused from one row to the next (the callee may move them out).
template <typename Row>
void ForEachRow(std::string_view text, Row&& row) {
  std::vector<std::string> cells;
  std::string cell;
  bool rowOpen = false;  // something of the current row has been read
  auto endRow = [&] {
    // An empty piece after the last "|" is no cell; a row that is one empty piece keeps it.
    if (!cell.empty() || cells.empty()) cells.push_back(std::move(cell));
    row(cells);
    cells.clear();
    cell.clear();
    rowOpen = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char byte = text[i];
    if (platform::IsLeadByte(static_cast<unsigned char>(byte)) && i + 1 < text.size()) {
      cell.push_back(byte);
      cell.push_back(text[++i]);
      rowOpen = true;
      continue;
    }
    if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      endRow();
      continue;
    }
    rowOpen = true;
    if (byte == '|') {
      cells.push_back(std::move(cell));
      cell.clear();
    } else if (byte == kEscape && i + 1 < text.size()) {
      cell.push_back(Unescaped(text[++i]));
    } else {
      cell.push_back(byte);
    }
  }
  if (rowOpen) endRow();  // a last row without its CR LF still counts
}

// The section where the configuration file of the previous layout kept the lists.
std::string SectionName() { return "超级列表框"_gbk; }

// The list text of one row (its cells as DownloadCells gives them, escaped, CR LF at the end).
void AppendRow(std::string& text, const std::vector<std::string>& cells);

// What tells two rows apart when the lists of two programs are merged: the file, where it comes
// from and where it goes. Progress, size and serial change while the row is the same task.
std::uint64_t RowKey(std::string_view fileName, std::string_view shareLink,
                     std::string_view saveDir) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  auto add = [&hash](std::string_view text) {
    for (const char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    hash ^= 0x1F;  // a separator that no text holds, so "ab"+"c" differs from "a"+"bc"
    hash *= 1099511628211ull;
  };
  add(fileName);
  add(shareLink);
  add(saveDir);
  return hash;
}

std::uint64_t RowKeyOfCells(const std::vector<std::string>& cells) {
  const auto cell = [&cells](std::size_t column) -> std::string_view {
    return column < cells.size() ? std::string_view(cells[column]) : std::string_view();
  };
  return RowKey(cell(DownloadColumn::kFileName), cell(DownloadColumn::kShareLink),
                cell(DownloadColumn::kSaveDir));
}

bool HasKey(const std::vector<std::uint64_t>& sortedKeys, std::uint64_t key) {
  return std::binary_search(sortedKeys.begin(), sortedKeys.end(), key);
}

// What this process knows of one list file (by native path): the file as it last read or wrote
// it, the keys of the rows it held for it then, the rows of other programs that it keeps writing
// through, and which list at which revision it last wrote.
struct KnownListFile {
  std::optional<platform::FileIdentity> identity;  // nullopt: the file was missing
  std::int64_t readAtNs = 0;
  std::vector<std::uint64_t> ownKeys;  // sorted
  std::string foreignRows;             // list text of rows only other programs hold
  // Sorted: rows this process still holds that another program removed from the file (a row
  // `qitong queue start` finished and moved on, one cleared in the window); not written back.
  std::vector<std::uint64_t> goneKeys;
  std::uint64_t listInstance = 0;
  std::uint64_t listRevision = 0;
};

// Guards the map, and orders the saves of one process (the cross-process lock orders the rest).
std::mutex& ListsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<std::string, KnownListFile>& KnownFiles() {
  static std::map<std::string, KnownListFile> files;
  return files;
}

// A trusted identity: the file as this process wrote it (an edit in place by another program
// within the same clock tick is not looked for).
constexpr std::int64_t kOwnWrite = std::numeric_limits<std::int64_t>::max();

// True when the configuration still holds the list under its key (a file of the previous layout).
// The default is a text no stored value can be (values hold no line break).
bool HasPreviousLayoutCopy(const DownloadList& list) {
  return core::ReadConfigValue(SectionName(), list.Name(), "\n") != "\n";
}

bool FileChanged(const KnownListFile& known, const std::optional<platform::FileIdentity>& now) {
  if (!known.identity) return now.has_value();
  return platform::ChangedSince(*known.identity, known.readAtNs, now);
}

// The stored form of a list file: the Base64 value, as the configuration kept it, without line
// breaks; blanks and line ends around it are allowed (a file edited by hand).
std::string ValueOfFile(std::string content) {
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r' ||
                              content.back() == ' ' || content.back() == '\t')) {
    content.pop_back();
  }
  return content;
}

// The rows of a list as one list text, and the sorted keys of those rows.
struct EncodedRows {
  std::string text;
  std::vector<std::uint64_t> keys;
  std::uint64_t revision = 0;
};

EncodedRows EncodeRows(const DownloadList& list) {
  EncodedRows rows;
  rows.revision = list.VisitItems([&rows](const auto& items) {
    rows.keys.reserve(items.size());
    for (const DownloadItem& item : items) {
      AppendRow(rows.text, DownloadCells(item));
      rows.keys.push_back(RowKey(item.FileName, item.ShareLink, item.SaveDir));
    }
  });
  std::sort(rows.keys.begin(), rows.keys.end());
  return rows;
}

// Writes `rows` of `list` to its file, under the file's cross-process lock. When another program
// wrote the file since this process last saw it, the rows it holds that this process neither
// holds nor held then are kept (written after this process's rows): two programs saving at once
// lose no row. Rows this process removed since are not brought back. Under ListsMutex.
bool WriteListFile(const DownloadList& list, EncodedRows rows) {
  const std::string file = ListFile(list.Name());
  const std::string nativePath = platform::ToNativePath(file);
  if (nativePath.empty()) return false;
  core::EnsureConfigFileFolder();
  const platform::FileWriteLock lock(nativePath);
  KnownListFile& known = KnownFiles()[nativePath];
  const std::optional<platform::FileIdentity> now = platform::IdentityOf(nativePath);
  if (now && FileChanged(known, now)) {
    std::string content;
    if (platform::ReadWholeFile(nativePath, content) == platform::ReadResult::kFailed) {
      return false;  // a file that cannot be read is not replaced by one without its rows
    }
    std::string foreign;
    std::vector<std::uint64_t> fileKeys;
    ForEachRow(core::Base64Decode(ValueOfFile(std::move(content))),
               [&](const std::vector<std::string>& cells) {
                 const std::uint64_t key = RowKeyOfCells(cells);
                 fileKeys.push_back(key);
                 if (!HasKey(rows.keys, key) && !HasKey(known.ownKeys, key)) {
                   AppendRow(foreign, cells);
                 }
               });
    known.foreignRows = std::move(foreign);
    // A row this process held when it last read or wrote the file, and that the file no longer
    // holds, was removed by the other program: its removal stands, as this process's does. A
    // row the file holds again is nobody's removal any more.
    std::sort(fileKeys.begin(), fileKeys.end());
    std::vector<std::uint64_t> gone;
    for (const auto* keys : {&known.ownKeys, &known.goneKeys}) {
      for (const std::uint64_t key : *keys) {
        if (!HasKey(fileKeys, key)) gone.push_back(key);
      }
    }
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    known.goneKeys = std::move(gone);
  } else if (!known.foreignRows.empty()) {
    // A row kept for another program that this process holds now (the same file downloaded
    // here too) is this process's own from here on: written once, with this process's cells,
    // and gone for good when this process removes it.
    std::string foreign;
    ForEachRow(known.foreignRows, [&](const std::vector<std::string>& cells) {
      if (!HasKey(rows.keys, RowKeyOfCells(cells))) AppendRow(foreign, cells);
    });
    known.foreignRows = std::move(foreign);
  }
  // Removals by another program are remembered only while this process holds such a row.
  std::erase_if(known.goneKeys, [&rows](std::uint64_t key) { return !HasKey(rows.keys, key); });
  if (!known.goneKeys.empty()) {
    std::string kept;
    ForEachRow(rows.text, [&](const std::vector<std::string>& cells) {
      if (!HasKey(known.goneKeys, RowKeyOfCells(cells))) AppendRow(kept, cells);
    });
    rows.text = std::move(kept);
    std::erase_if(rows.keys, [&known](std::uint64_t key) { return HasKey(known.goneKeys, key); });
  }
  rows.text += known.foreignRows;
  platform::FileIdentity written;
  if (!platform::ReplaceFileAtomically(nativePath, core::Base64Encode(rows.text), &written)) {
    return false;
  }
  known.identity = written;
  known.readAtNs = kOwnWrite;
  known.ownKeys = std::move(rows.keys);
  known.listInstance = list.Instance();
  known.listRevision = rows.revision;
  // The list now lives in its own file: the copy in the configuration of the previous layout
  // goes (once; the file holds no such key afterwards).
  if (HasPreviousLayoutCopy(list)) core::DeleteConfigValue(SectionName(), list.Name());
  return true;
}

// True when the list is as this process last wrote it, its file unchanged since and no copy of
// the previous layout left to move: saving it again would write the same bytes. Under ListsMutex.
bool SavedAlready(const DownloadList& list) {
  const std::string nativePath = platform::ToNativePath(ListFile(list.Name()));
  const auto found = KnownFiles().find(nativePath);
  if (found == KnownFiles().end()) return false;
  const KnownListFile& known = found->second;
  if (known.listInstance != list.Instance() || known.listRevision != list.Revision()) return false;
  if (FileChanged(known, platform::IdentityOf(nativePath))) return false;
  return !HasPreviousLayoutCopy(list);
}

bool SaveOne(const DownloadList& list) {
  std::lock_guard<std::mutex> lock(ListsMutex());
  if (SavedAlready(list)) return true;
  return WriteListFile(list, EncodeRows(list));
}

// A serial as saved: the decimal of a positive number, anything else none.
int SerialOfText(const std::string& text) {
  // At most nine digits are let through, so the largest value, 999999999, fits a 32-bit int and
  // std::stoi cannot throw. "0" and "007" both give 0.
  if (text.empty() || text.size() > 9 || text.front() == '0' ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  return std::stoi(text);
}

}  // namespace

namespace {

void AppendRow(std::string& text, const std::vector<std::string>& cells) {
  for (std::size_t j = 0; j < cells.size(); ++j) {
    AppendEscapedCell(text, cells[j]);
    text += (j + 1 < cells.size()) ? "|" : "\r\n";
  }
  if (cells.empty()) text += "\r\n";
}

}  // namespace

std::string EncodeListText(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& cells : rows) AppendRow(text, cells);
  return text;
}

std::vector<std::vector<std::string>> DecodeListText(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  ForEachRow(text, [&rows](std::vector<std::string>& cells) { rows.push_back(std::move(cells)); });
  return rows;
}

std::vector<std::string> DownloadCells(const DownloadItem& item) {
  // Saved rows carry no column names, so these positions must match the indexes read in
  // DownloadItemOfCells; a moved entry would put already saved values into the wrong fields.
  return {SerialText(item.Serial), item.FileName, SizeText(item), ProgressText(item),
          item.ShareLink,          item.Password, item.SaveDir,   item.DirectLink};
}

DownloadItem DownloadItemOfCells(const std::vector<std::string>& cells) {
  const auto cell = [&cells](std::size_t column) -> const std::string& {
    // Static, so that the returned reference stays valid after the call.
    static const std::string kEmpty;
    return column < cells.size() ? cells[column] : kEmpty;
  };
  DownloadItem item;
  item.Serial = SerialOfText(cell(0));
  item.FileName = cell(1);
  item.ShareLink = cell(4);
  item.Password = cell(5);
  item.SaveDir = cell(6);
  item.DirectLink = cell(7);

  // The size is settled before the progress, because TotalBytes decides how the progress text is
  // read below.
  const std::string& size = cell(2);
  if (size == UnknownSizeText()) {
    item.TotalBytes = kSizeNotAnnounced;
  } else if (size != WaitingSizeText()) {
    item.TotalBytes = BytesOfSizeText(size);
    if (item.TotalBytes < 0) {
      item.TotalBytes = kSizeNotMeasured;
      item.ListedSize = size;
    }
  }

  const std::string& progress = cell(3);
  if (progress == WaitingDownloadText()) {
    item.State = ItemState::kWaiting;
  } else if (progress == "100%" && item.TotalBytes >= 0) {
    item.State = ItemState::kDone;
    item.ReceivedBytes = item.TotalBytes;
  } else {
    // Stays -1 when the text gives no amount; the text is then kept as the failure reason.
    std::int64_t received = -1;
    if (item.TotalBytes > 0) received = ReceivedOfPercentText(progress, item.TotalBytes);
    if (item.TotalBytes == kSizeNotAnnounced) received = BytesOfSizeText(progress);
    if (received >= 0) {
      item.State = ItemState::kStopped;
      item.ReceivedBytes = received;
    } else {
      item.State = ItemState::kFailed;
      item.FailureText = progress;
    }
  }
  return item;
}

std::string ListFile(std::string_view listName) {
  std::string file = core::ConfigFile();
  if (listName == DownloadListName()) return file + ".downloads";
  if (listName == CompletedListName()) return file + ".completed";
  if (listName == UploadListName()) return file + ".uploads";
  return file + ".list-" + core::LowerHex(listName);
}

bool SaveList(const DownloadList& list) { return SaveOne(list); }

bool SaveTransferLists(const DownloadList& downloads, const DownloadList& completed) {
  std::lock_guard<std::mutex> lock(ListsMutex());
  const bool downloadsSaved = SavedAlready(downloads);
  const bool completedSaved = SavedAlready(completed);
  std::optional<EncodedRows> downloadRows, completedRows;
  if (!downloadsSaved) downloadRows = EncodeRows(downloads);
  if (!completedSaved) completedRows = EncodeRows(completed);
  const bool completedOk = completedSaved || WriteListFile(completed, std::move(*completedRows));
  const bool downloadsOk = downloadsSaved || WriteListFile(downloads, std::move(*downloadRows));
  return completedOk && downloadsOk;
}

int LoadList(DownloadList& list) {
  const std::string nativePath = platform::ToNativePath(ListFile(list.Name()));
  std::string value;
  KnownListFile known;
  known.readAtNs = platform::RealTimeNs();
  std::string content;
  platform::FileIdentity identity;
  const platform::ReadResult read = platform::ReadWholeFile(nativePath, content, &identity);
  if (read == platform::ReadResult::kRead) {
    known.identity = identity;
    value = ValueOfFile(std::move(content));
  } else if (read == platform::ReadResult::kMissing) {
    // Not saved in the present layout yet: the configuration of the previous one may hold it.
    value = core::ReadConfigValue(SectionName(), list.Name(), "");
  }
  const bool wasEmpty = list.Empty();
  std::vector<DownloadItem> items;
  if (!value.empty()) {
    std::string text = core::Base64Decode(value);
    value = std::string();
    // A row is about a hundred bytes of text: room for the rows without growing the vectors.
    items.reserve(text.size() / 64 + 1);
    known.ownKeys.reserve(text.size() / 64 + 1);
    ForEachRow(text, [&](const std::vector<std::string>& cells) {
      known.ownKeys.push_back(RowKeyOfCells(cells));
      items.push_back(DownloadItemOfCells(cells));
    });
  }
  std::sort(known.ownKeys.begin(), known.ownKeys.end());
  const int count = static_cast<int>(items.size());
  if (count > 0) list.AppendAll(std::move(items));
  if (read != platform::ReadResult::kFailed) {
    // A list that held rows before the load is not what the file holds.
    if (wasEmpty) {
      known.listInstance = list.Instance();
      known.listRevision = list.Revision();
    }
    std::lock_guard<std::mutex> lock(ListsMutex());
    KnownFiles()[nativePath] = std::move(known);
  }
  return count;
}

}  // namespace qitong::transfer

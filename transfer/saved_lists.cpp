// Saved transfer lists: the rows of a list as one Base64 value under section "超级列表框".
#include "transfer/saved_lists.h"

#include "core/config.h"
#include "core/text.h"
#include "platform/codepage.h"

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

std::string SectionName() { return "超级列表框"_gbk; }

std::vector<std::vector<std::string>> CellsOf(const std::vector<DownloadItem>& items) {
  std::vector<std::vector<std::string>> cells;
  cells.reserve(items.size());
  for (const DownloadItem& item : items) cells.push_back(DownloadCells(item));
  return cells;
}

bool SaveRows(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
  return core::WriteConfigValue(SectionName(), name, core::Base64Encode(EncodeListText(rows)));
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

std::string EncodeListText(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& cells : rows) {
    for (std::size_t j = 0; j < cells.size(); ++j) {
      AppendEscapedCell(text, cells[j]);
      text += (j + 1 < cells.size()) ? "|" : "\r\n";
    }
    // A row without cells still gets its line end, so the number of rows is kept; it reads back as
    // a row with one empty cell.
    if (cells.empty()) text += "\r\n";
  }
  return text;
}

// The cells "a" and "" are written as "a|" and come back as "a" alone. DownloadItemOfCells makes
// up for this by reading missing cells as empty.
std::vector<std::vector<std::string>> DecodeListText(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> cells;
  std::string cell;
  bool rowOpen = false;  // something of the current row has been read
  auto endRow = [&] {
    // An empty piece after the last "|" is no cell; a row that is one empty piece keeps it.
    if (!cell.empty() || cells.empty()) cells.push_back(std::move(cell));
    rows.push_back(std::move(cells));
    // A moved-from container has unspecified contents, so both are emptied before the next row is
    // gathered.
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
    // Only the pair ends a row. Encoded cells hold no bare CR or LF, and a lone one in another
    // text stays part of its cell.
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

bool SaveList(const DownloadList& list) { return SaveRows(list.Name(), CellsOf(list.Items())); }

bool SaveTransferLists(const DownloadList& downloads, const DownloadList& completed) {
  const std::vector<std::vector<std::string>> downloadRows = CellsOf(downloads.Items());
  const std::vector<std::vector<std::string>> completedRows = CellsOf(completed.Items());
  // Kept as two statements, since joining the calls with && would skip the second write when the
  // first fails.
  const bool completedSaved = SaveRows(completed.Name(), completedRows);
  const bool downloadsSaved = SaveRows(downloads.Name(), downloadRows);
  return completedSaved && downloadsSaved;
}

int LoadList(DownloadList& list) {
  std::string value = core::ReadConfigValue(SectionName(), list.Name(), "");
  if (value.empty()) return 0;
  std::vector<DownloadItem> items;
  for (const std::vector<std::string>& cells : DecodeListText(core::Base64Decode(value))) {
    items.push_back(DownloadItemOfCells(cells));
  }
  // Counted before the items are moved into the list.
  const int count = static_cast<int>(items.size());
  if (count > 0) list.AppendAll(std::move(items));
  return count;
}

}  // namespace qitong::transfer

// The two MIME tables of the upload form and the lookup by file name.
#include "transfer/mime_types.h"

#include <utility>
#include <vector>

#include "core/text.h"

namespace qitong::transfer {

namespace {

constexpr const char* kOctet = "application/octet-stream";

// One row feeds both tables, so an extension added here appears in each of them at the same place.
// The extension is written with its leading dot, as the lookup key is.
struct MimeEntry {
  const char* extension;
  const char* formType;
  const char* partType;
};

// The rows are built on the first call and live until the program ends; the order here is the
// order of the lines in both tables.
const std::vector<MimeEntry>& Entries() {
  static const std::vector<MimeEntry> entries = {
      {".*.ke", kOctet, kOctet},
      {".doc", "application/msword", "application/msword"},
      {".docx", kOctet, kOctet},
      {".zip", "application/x-zip-compressed", "application/x-zip-compressed"},
      {".rar", kOctet, kOctet},
      {".apk", "application/vnd.android.package-archive",
       "application/vnd.android.package-archive"},
      {".ipa", kOctet, kOctet},
      {".txt", "text/plain", "text/plain"},
      {".exe", "application/x-msdownload", "application/x-msdownload"},
      {".7z", kOctet, kOctet},
      {".e", "image/e", kOctet},
      {".z", "application/x-compress", "application/x-compress"},
      {".ct", kOctet, kOctet},
      {".ke", kOctet, kOctet},
      {".db", kOctet, kOctet},
      {".tar", "application/x-tar", "application/x-tar"},
      {".pdf", "application/pdf", "application/pdf"},
      {".w3x", kOctet, kOctet},
      {".epub", "application/epub zip", "application/epub+zip"},
      {".mobi", kOctet, kOctet},
      {".azw", kOctet, kOctet},
      {".azw3", kOctet, kOctet},
      {".osk", kOctet, kOctet},
      {".osz", kOctet, kOctet},
      {".cpk", kOctet, kOctet},
      {".lua", kOctet, kOctet},
      {".jar", kOctet, kOctet},
      {".dmg", kOctet, kOctet},
      {".ppt", "application/vnd.ms-powerpoint", "application/vnd.ms-powerpoint"},
      {".pptx", kOctet, kOctet},
      {".xls", "application/vnd.ms-excel", "application/vnd.ms-excel"},
      {".xlsx", kOctet, kOctet},
      {".mp3", "audio/mp3", "audio/mp3"},
      {".iso", kOctet, kOctet},
      {".img", kOctet, kOctet},
      {".gho", kOctet, kOctet},
      {".ttf", kOctet, kOctet},
      {".ttc", kOctet, kOctet},
      {".txf", kOctet, kOctet},
      {".dwg", kOctet, kOctet},
      {".bat", kOctet, kOctet},
      {".dll", "application/x-msdownload", "application/x-msdownload"},
  };
  return entries;
}

// Writes one table as a single text. For ".e" the form table gets "<.e>image/e</>" and the part
// table "<.e>application/octet-stream</>".
std::string BuildTable(bool formTable) {
  std::string table;
  for (const MimeEntry& entry : Entries()) {
    // The line break goes before each entry except the first, so the text does not end with one.
    if (!table.empty()) table += "\r\n";
    table += std::string("<") + entry.extension + ">" +
             (formTable ? entry.formType : entry.partType) + "</>";
  }
  return table;
}

}  // namespace

// The text is built once, on the first call, and later calls return the same string;
// initialization of a local static is thread-safe.
const std::string& FormMimeTable() {
  static const std::string table = BuildTable(true);
  return table;
}

const std::string& PartMimeTable() {
  static const std::string table = BuildTable(false);
  return table;
}

// Searches the table text for the bracketed key and takes what stands before the next "</>":
// "report.DOC" looks for "<.DOC>", finds "<.doc>" and gives "application/msword".
std::string MimeTypeForName(std::string_view name, std::string_view table) {
  std::string extension = core::FileExtension(name);
  // This key is a row of its own in the tables, so a name without extension gets the octet-stream
  // type. An unlisted extension such as ".png" does not fall back to it.
  if (extension.empty()) extension = ".*.ke";
  // The closing ">" belongs to the key: without it ".e" would also match the start of ".exe" or
  // ".epub".
  return core::TextBetween(table, "<" + extension + ">", "</>", 1, true);
}

}  // namespace qitong::transfer

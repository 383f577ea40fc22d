// Fuzz target for the line handling of the share-text parser: the pure steps that ParseTaskText
// takes before any request (line splitting and joining, link kinds, link and password, the
// names of plain addresses, the ".ke" rule). ParseTaskText itself requests every line it reads,
// so it is not called here.
//
// Input: option byte (bit 0: the ".ke" rule on), then fields: pasted text \0 share domain \0
// header block \0 timestamp. Properties checked:
// - lines are never empty and hold no CR LF;
// - a link is the start of its line, a password the end of it;
// - a plain address's name is never empty and holds no "/" character; the name of an address
//   segment holds no "/" byte;
// - the ".ke" rule only ever shortens a name, and leaves it whole when off.
#include <cstdint>
#include <string>

#include "core/text.h"
#include "fuzz/fuzz_input.h"
#include "share/ke_extension.h"
#include "share/plain_address.h"
#include "share/task_text.h"

namespace {

using qitong::fuzz::FieldInput;
namespace core = qitong::core;
namespace share = qitong::share;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// True when a "/" stands at a character boundary of `text`.
bool HasSlashCharacter(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '/') return true;
    i += static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
  }
  return false;
}

void CheckLine(const std::string& line, std::string_view domain, std::string_view headerBlock,
               std::string_view timestamp, bool smartKe) {
  QITONG_FUZZ_CHECK(!line.empty(), line);
  QITONG_FUZZ_CHECK(line.find("\r\n") == std::string::npos, line);

  (void)share::ClassifyTaskLine(line, domain);

  std::string link, password;
  share::SplitLinkAndPassword(line, link, password);
  QITONG_FUZZ_CHECK(StartsWith(line, link), line);
  QITONG_FUZZ_CHECK(EndsWith(line, password), line);

  const std::string headerName = share::FileNameFromHeaderBlock(headerBlock);
  const std::string name = share::PlainAddressName(line, headerName, timestamp);
  QITONG_FUZZ_CHECK(!name.empty(), line);
  QITONG_FUZZ_CHECK(!HasSlashCharacter(name), line);

  const std::string segment = share::LastUrlSegment(line);
  QITONG_FUZZ_CHECK(segment.find('/') == std::string::npos, line);

  const std::string trimmed = share::TrimKeExtension(name, smartKe);
  QITONG_FUZZ_CHECK(StartsWith(name, trimmed), name);
  if (!smartKe) QITONG_FUZZ_CHECK(trimmed == name, name);
  (void)core::FileExtension(trimmed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FieldInput input(data, size);
  const std::string_view text = input.Field(0);
  const std::string_view domain = input.Field(1);
  const std::string_view headerBlock = input.Field(2);
  // A timestamp is digits (TimestampText); other bytes of the field are left out.
  std::string timestamp;
  for (char c : input.Field(3)) {
    if (c >= '0' && c <= '9') timestamp += c;
  }

  for (const std::string& line : share::SplitTaskLines(text)) {
    CheckLine(line, domain, headerBlock, timestamp, input.Bit(0));
  }
  return 0;
}

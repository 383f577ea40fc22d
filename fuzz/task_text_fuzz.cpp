// Fuzz target for the line handling of the share-text parser: the pure steps that ParseTaskText
// takes before any request (line splitting and joining, the links and their passwords, the
// names of plain addresses, the ".ke" rule). ParseTaskText itself requests every line it reads,
// so it is not called here.
//
// Input: option byte (bit 0: the ".ke" rule on), then fields: pasted text \0 share domain \0
// header block \0 timestamp. Properties checked:
// - lines are never empty and hold no CR LF;
// - a link is an http(s) address without white space or CR LF (at character boundaries); a
//   plain address has no password, and a password holds no white space;
// - a plain address's name is never empty and holds no "/" character; the name of an address
//   segment holds no "/" byte;
// - the ".ke" rule only ever shortens a name, and leaves it whole when off.
#include <cstdint>
#include <string>

#include "core/text.h"
#include "fuzz/fuzz_input.h"
#include "share/direct_link.h"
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

// True when one of `bytes` stands at a character boundary of `text`.
bool HasCharacter(std::string_view text, std::string_view bytes) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (bytes.find(text[i]) != std::string_view::npos) return true;
    i += static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
  }
  return false;
}

bool HasSlashCharacter(std::string_view text) { return HasCharacter(text, "/"); }

void CheckLine(const std::string& line, std::string_view headerBlock, std::string_view timestamp,
               bool smartKe) {
  QITONG_FUZZ_CHECK(!line.empty(), line);
  QITONG_FUZZ_CHECK(line.find("\r\n") == std::string::npos, line);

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
    CheckLine(line, headerBlock, timestamp, input.Bit(0));
  }
  for (const share::TaskLink& link : share::FindTaskLinks(text, domain)) {
    QITONG_FUZZ_CHECK(share::IsWebAddress(link.Link), link.Link);
    QITONG_FUZZ_CHECK(!HasCharacter(link.Link, " \t\r\n"), link.Link);
    QITONG_FUZZ_CHECK(!HasCharacter(link.Password, " \t\r\n"), link.Password);
    if (link.Kind == share::TaskLinkKind::kPlainAddress) {
      QITONG_FUZZ_CHECK(link.Password.empty(), link.Link);
    }
  }
  return 0;
}

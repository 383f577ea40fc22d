// A read-only view of an ASCII JSON text: validated once, values converted only when read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"

namespace qitong::core {

// Decodes the body of a JSON string token (the text between its quotes, escapes included) to
// UTF-16 code units, appending them to `out`: the short escapes, and \uXXXX as the code unit it
// names (a surrogate stays a surrogate; pairing is left to the conversion that follows). The one
// place where a scanned string's escapes become characters. False when `body` is not a valid
// body (a bad escape, a control character, an unescaped quote).
bool DecodeJsonStringBody(std::string_view body, std::u16string& out);

// A JSON text of ASCII characters only (bytes below 0x80), read as ParseJsonText reads it (the
// same grammar, the same depth limit) but without building a tree: the scan records where each
// value stands, and a value is converted when a caller asks for it. Made for answers read in
// bulk, where most members are never looked at.
class AsciiJsonScan {
 public:
  // A value of the text: an index into the scan; kNone for a missing one.
  using Ref = std::uint32_t;
  static constexpr Ref kNone = 0xFFFFFFFF;

  // Scans `text`, which must outlive the scan. False (and Root() kNone) when `text` holds a byte
  // of 0x80 or above or is not one JSON value surrounded by optional white space.
  bool Scan(std::string_view text);

  Ref Root() const { return nodes_.empty() ? kNone : 0; }
  JsonKind Kind(Ref value) const;
  // Elements of an array or members of an object; 0 for anything else.
  std::size_t Count(Ref value) const;
  // Element `index` of an array; kNone for anything else or an index beyond the end.
  Ref Element(Ref array, std::size_t index) const;
  // The value after `value` in the array that holds it (an element's next sibling); call only
  // for an element that is not the array's last.
  Ref Next(Ref value) const { return nodes_[value].after; }
  // The value of member `name` of an object (the last one when the name repeats, as a parse
  // keeps the last value); kNone when there is none or `object` is not an object. Member names
  // are compared as decoded.
  Ref Member(Ref object, std::string_view name) const;
  // The raw token of a value as it stands in the text (a string with its quotes).
  std::string_view Token(Ref value) const;
  // A string's decoded code units (empty for anything else).
  std::u16string Text(Ref value) const;
  // True when a string token holds no escape: its body is its text.
  bool IsPlainString(Ref value) const;

 private:
  struct Node {
    JsonKind kind = JsonKind::Nothing;
    std::uint32_t begin = 0;  // the token, or the container from its bracket to its bracket
    std::uint32_t end = 0;
    std::uint32_t after = 0;  // the node that follows this one's subtree
    std::uint32_t count = 0;  // elements, or members (each member is a name node, a value node)
    bool escaped = false;     // a string holding a backslash
  };

  bool Value(int depth);
  bool String();
  bool Number();
  void SkipSpace();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Node> nodes_;
};

}  // namespace qitong::core

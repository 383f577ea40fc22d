// AsciiJsonScan: one pass over an ASCII JSON text, values converted when read.
#include "core/json_scan.h"

namespace qitong::core {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A result below 0 marks a character that is not a hexadecimal digit; both callers test for that.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Units are appended as they are decoded, so when this returns false, out keeps what came before
// the bad place.
bool DecodeJsonStringBody(std::string_view body, std::u16string& out) {
  std::size_t i = 0;
  while (i < body.size()) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c < 0x20 || c == '"') return false;
    if (c != '\\') {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    // A backslash that ends the body has nothing to escape; testing here keeps the next read
    // inside the body.
    if (++i >= body.size()) return false;
    const char escape = body[i++];
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        out.push_back(static_cast<char16_t>(escape));
        break;
      case 'b':
        out.push_back(u'\b');
        break;
      case 'f':
        out.push_back(u'\f');
        break;
      case 'n':
        out.push_back(u'\n');
        break;
      case 'r':
        out.push_back(u'\r');
        break;
      case 't':
        out.push_back(u'\t');
        break;
      case 'u': {
        if (body.size() - i < 4) return false;
        int unit = 0;
        for (int k = 0; k < 4; ++k) {
          const int digit = HexValue(body[i + k]);
          if (digit < 0) return false;
          // For "4e2d" the unit goes 4, 78, 1250, 20013 (0x4E2D); four digits reach at most
          // 0xFFFF, which fits one char16_t.
          unit = unit * 16 + digit;
        }
        i += 4;
        out.push_back(static_cast<char16_t>(unit));
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

bool AsciiJsonScan::Scan(std::string_view text) {
  text_ = text;
  pos_ = 0;
  nodes_.clear();
  // Offsets are 32-bit; an answer of 4 GiB is not one the scan is for.
  bool ok = text.size() < 0xFFFFFFF0u;
  // Refusing bytes of 0x80 and above first lets the rest treat one byte as one character and one
  // code unit.
  for (std::size_t i = 0; ok && i < text.size(); ++i) ok = static_cast<unsigned char>(text[i]) < 0x80;
  if (ok) {
    SkipSpace();
    ok = Value(0);
    SkipSpace();
    // Text left after the value, as in "1 2", makes the scan fail.
    ok = ok && pos_ == text_.size();
  }
  // Nodes recorded before an error are dropped, so Root gives kNone and no half-read container can
  // be reached.
  if (!ok) nodes_.clear();
  return ok;
}

void AsciiJsonScan::SkipSpace() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
}

// Appends the value's nodes in text order, a container before its contents and a member's name
// right before its value. Element, Member and Next rely on that order. On success pos_ stands just
// past the value.
bool AsciiJsonScan::Value(int depth) {
  if (pos_ >= text_.size()) return false;
  const char c = text_[pos_];
  if (c == '"') return String();
  if (c == '{' || c == '[') {
    // The root has depth 0, so 512 nested containers pass and the 513th fails, which also bounds
    // this recursion.
    if (depth + 1 > kMaxJsonDepth) return false;
    const bool object = c == '{';
    const std::size_t self = nodes_.size();
    nodes_.push_back({object ? JsonKind::Object : JsonKind::Array,
                      static_cast<std::uint32_t>(pos_), 0, 0, 0, false});
    ++pos_;
    SkipSpace();
    const char close = object ? '}' : ']';
    std::uint32_t count = 0;
    // The empty container is handled apart because the loop demands a value after each comma, so
    // "[1,]" fails.
    if (pos_ < text_.size() && text_[pos_] == close) {
      ++pos_;
    } else {
      for (;;) {
        SkipSpace();
        if (object) {
          if (pos_ >= text_.size() || text_[pos_] != '"' || !String()) return false;
          SkipSpace();
          if (pos_ >= text_.size() || text_[pos_] != ':') return false;
          ++pos_;
          SkipSpace();
        }
        if (!Value(depth + 1)) return false;
        ++count;
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == close) {
          ++pos_;
          break;
        }
        if (pos_ >= text_.size() || text_[pos_] != ',') return false;
        ++pos_;
      }
    }
    // The node is looked up again by index because the pushes for its contents may have moved the
    // vector. For {"a":[1,2]} the object is node 0, the name 1, the array 2 and its numbers 3 and
    // 4; both containers get after 5.
    Node& node = nodes_[self];
    node.end = static_cast<std::uint32_t>(pos_);
    node.after = static_cast<std::uint32_t>(nodes_.size());
    node.count = count;
    return true;
  }
  const std::size_t start = pos_;
  JsonKind kind = JsonKind::Number;
  // Only the prefix is compared: "truex" passes here and fails in the caller, which finds "x"
  // where a comma, a closing bracket or the end must stand.
  if (text_.substr(pos_, 4) == "true") {
    kind = JsonKind::Boolean;
    pos_ += 4;
  } else if (text_.substr(pos_, 5) == "false") {
    kind = JsonKind::Boolean;
    pos_ += 5;
  } else if (text_.substr(pos_, 4) == "null") {
    kind = JsonKind::Null;
    pos_ += 4;
  } else if (!Number()) {
    return false;
  }
  nodes_.push_back({kind, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_),
                    static_cast<std::uint32_t>(nodes_.size() + 1), 0, false});
  return true;
}

// Checks the token without decoding it, for member names and values alike; pos_ must stand on the
// opening quote.
bool AsciiJsonScan::String() {
  const std::size_t start = pos_++;
  bool escaped = false;
  for (;;) {
    if (pos_ >= text_.size()) return false;
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c < 0x20) return false;
    if (c == '"') break;
    if (c == '\\') {
      escaped = true;
      if (++pos_ >= text_.size()) return false;
      const char e = text_[pos_];
      if (e == 'u') {
        // The "u" and its four digits must all remain, hence 5.
        if (text_.size() - pos_ < 5) return false;
        for (int k = 1; k <= 4; ++k) {
          if (HexValue(text_[pos_ + k]) < 0) return false;
        }
        // Stops on the last digit; the shared increment below steps past it.
        pos_ += 4;
      } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                 e != 'r' && e != 't') {
        return false;
      }
    }
    ++pos_;
  }
  ++pos_;  // closing quote
  nodes_.push_back({JsonKind::String, static_cast<std::uint32_t>(start),
                    static_cast<std::uint32_t>(pos_), static_cast<std::uint32_t>(nodes_.size() + 1),
                    0, escaped});
  return true;
}

bool AsciiJsonScan::Number() {
  const std::size_t start = pos_;
  auto digits = [this] {
    const std::size_t from = pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    return pos_ > from;
  };
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  // A leading zero ends the integer part, so "012" leaves "12" behind, which the caller refuses.
  if (pos_ < text_.size() && text_[pos_] == '0') {
    ++pos_;
  } else if (!digits()) {
    return false;
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (!digits()) return false;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!digits()) return false;
  }
  return pos_ > start;
}

// kNone lies beyond the last node, so a failed lookup can be passed straight on and reads as
// Nothing.
JsonKind AsciiJsonScan::Kind(Ref value) const {
  return value < nodes_.size() ? nodes_[value].kind : JsonKind::Nothing;
}

std::size_t AsciiJsonScan::Count(Ref value) const {
  return value < nodes_.size() ? nodes_[value].count : 0;
}

// Walks over the earlier siblings, so the cost grows with index; to visit a whole array, take
// element 0 and then use Next.
AsciiJsonScan::Ref AsciiJsonScan::Element(Ref array, std::size_t index) const {
  if (Kind(array) != JsonKind::Array || index >= nodes_[array].count) return kNone;
  Ref at = array + 1;
  for (std::size_t i = 0; i < index; ++i) at = nodes_[at].after;
  return at;
}

// Runs through all members without an early exit so that a repeated name yields its last value:
// {"a":1,"a":2} gives the 2.
AsciiJsonScan::Ref AsciiJsonScan::Member(Ref object, std::string_view name) const {
  if (Kind(object) != JsonKind::Object) return kNone;
  Ref found = kNone;
  Ref at = object + 1;
  for (std::uint32_t i = 0; i < nodes_[object].count; ++i) {
    const Ref value = at + 1;
    const Node& key = nodes_[at];
    bool same = false;
    if (!key.escaped) {
      // begin is on the opening quote and end past the closing one, so the body is two characters
      // shorter than the token.
      same = text_.substr(key.begin + 1, key.end - key.begin - 2) == name;
    } else {
      const std::u16string decoded = Text(at);
      same = decoded.size() == name.size();
      for (std::size_t k = 0; same && k < name.size(); ++k) {
        same = decoded[k] == static_cast<unsigned char>(name[k]);
      }
    }
    if (same) found = value;
    // Jumps over the value's whole subtree to the next name, so names inside nested objects are
    // not compared.
    at = nodes_[value].after;
  }
  return found;
}

std::string_view AsciiJsonScan::Token(Ref value) const {
  if (value >= nodes_.size()) return {};
  return text_.substr(nodes_[value].begin, nodes_[value].end - nodes_[value].begin);
}

std::u16string AsciiJsonScan::Text(Ref value) const {
  std::u16string out;
  if (Kind(value) != JsonKind::String) return out;
  const std::string_view token = Token(value);
  // The result can be ignored because String already accepted this body by the same escape rules.
  DecodeJsonStringBody(token.substr(1, token.size() - 2), out);
  return out;
}

bool AsciiJsonScan::IsPlainString(Ref value) const {
  return Kind(value) == JsonKind::String && !nodes_[value].escaped;
}

}  // namespace qitong::core

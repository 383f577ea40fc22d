// Strict JSON reader (RFC 8259) producing the native tree; never evaluates anything as code.
#include "core/json_parser.h"

#include <string>
#include <utility>

#include "core/json_number.h"

namespace qitong::core {

namespace {

// Reads JSON by recursive descent over UTF-16 text with one forward-moving position. ParseJsonText
// runs a Parser on a local value; ParseDocument reads one value with blanks around it, and
// ParseValue chooses the reader by the first character, coming back through ParseObject and
// ParseArray for nested values. A false result ends the whole parse, so the position and partly
// filled values need no repair. IsBlankJsonText lets a caller tell blank text from broken text.
bool IsJsonSpace(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// ASCII digits alone count, which lets ParseNumber narrow its token to char.
bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Gives 0 to 15, or -1 for a character that is not a hexadecimal digit.
int HexValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

class Parser {
 public:
  explicit Parser(std::u16string_view text) : text_(text) {}

  bool ParseDocument(JsonValue& out) {
    SkipSpace();
    if (!ParseValue(out, 0)) return false;
    SkipSpace();
    // Anything left after the value makes the text invalid, as in "{} x" or "1 2".
    return pos_ == text_.size();
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && IsJsonSpace(text_[pos_])) ++pos_;
  }

  bool Consume(char16_t expected) {
    if (pos_ < text_.size() && text_[pos_] == expected) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool ConsumeWord(std::u16string_view word) {
    // A tail shorter than the word compares unequal, so truncated text such as "tru" fails.
    // Callers have checked that pos_ is inside the text, as substr throws beyond its end.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // `depth` counts the arrays and objects that enclose the value being read.
  bool ParseValue(JsonValue& out, int depth) {
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case u'{':
        // The outermost object or array gets depth 1, and scalars add no level.
        return ParseObject(out, depth + 1);
      case u'[':
        return ParseArray(out, depth + 1);
      case u'"': {
        std::u16string text;
        if (!ParseString(text)) return false;
        out = JsonValue::MakeString(std::move(text));
        return true;
      }
      case u't':
        if (!ConsumeWord(u"true")) return false;
        out = JsonValue::MakeBoolean(true);
        return true;
      case u'f':
        if (!ConsumeWord(u"false")) return false;
        out = JsonValue::MakeBoolean(false);
        return true;
      case u'n':
        if (!ConsumeWord(u"null")) return false;
        out = JsonValue::MakeNull();
        return true;
      default:
        // Also receives characters that start no value, such as "]" or a letter; ParseNumber
        // refuses them.
        return ParseNumber(out);
    }
  }

  bool ParseObject(JsonValue& out, int depth) {
    // Bounds the recursion, so deeply nested text fails instead of exhausting the stack.
    if (depth > kMaxJsonDepth) return false;
    ++pos_;  // '{'
    out = JsonValue::MakeObject();
    JsonMembers& members = *out.Members();
    SkipSpace();
    // The empty object is accepted just here. After a comma the loop demands a name, so a trailing
    // comma fails.
    if (Consume(u'}')) return true;
    while (true) {
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != u'"') return false;
      std::u16string name;
      if (!ParseString(name)) return false;
      SkipSpace();
      if (!Consume(u':')) return false;
      SkipSpace();
      JsonValue value;
      if (!ParseValue(value, depth)) return false;
      // A repeated name reaches the same slot, so the last value wins: {"a":1,"a":2} holds a
      // single "a" with 2.
      members.Slot(name) = std::move(value);
      SkipSpace();
      if (Consume(u'}')) return true;
      if (!Consume(u',')) return false;
    }
  }

  bool ParseArray(JsonValue& out, int depth) {
    if (depth > kMaxJsonDepth) return false;
    ++pos_;  // '['
    out = JsonValue::MakeArray();
    JsonArray& elements = *out.Elements();
    SkipSpace();
    if (Consume(u']')) return true;
    while (true) {
      SkipSpace();
      // The element is added first and filled in place. Nested calls write inside it and do not
      // grow this array, so the reference from back() stays valid.
      elements.emplace_back();
      if (!ParseValue(elements.back(), depth)) return false;
      SkipSpace();
      if (Consume(u']')) return true;
      if (!Consume(u',')) return false;
    }
  }

  // Reads a string token at pos_ (which holds the opening quote) into `out`.
  bool ParseString(std::u16string& out) {
    ++pos_;  // opening quote
    while (true) {
      // Plain characters are gathered as a run and appended at once, up to a quote, a backslash or
      // a control character.
      std::size_t runStart = pos_;
      while (pos_ < text_.size() && text_[pos_] != u'"' && text_[pos_] != u'\\' &&
             text_[pos_] >= 0x20) {
        ++pos_;
      }
      out.append(text_.substr(runStart, pos_ - runStart));
      // Reached at the end of the text, so the string is unclosed, or at a raw control character
      // such as a line break, which JSON allows only as an escape.
      if (pos_ >= text_.size() || text_[pos_] < 0x20) return false;
      if (text_[pos_] == u'"') {
        ++pos_;
        return true;
      }
      ++pos_;  // backslash
      if (pos_ >= text_.size()) return false;
      char16_t escape = text_[pos_++];
      switch (escape) {
        case u'"':
        case u'\\':
        case u'/':
          out.push_back(escape);
          break;
        case u'b':
          out.push_back(u'\b');
          break;
        case u'f':
          out.push_back(u'\f');
          break;
        case u'n':
          out.push_back(u'\n');
          break;
        case u'r':
          out.push_back(u'\r');
          break;
        case u't':
          out.push_back(u'\t');
          break;
        case u'u': {
          // pos_ is at most the text size here, so the subtraction cannot wrap.
          if (text_.size() - pos_ < 4) return false;
          int unit = 0;
          for (int i = 0; i < 4; ++i) {
            int digit = HexValue(text_[pos_ + i]);
            if (digit < 0) return false;
            // For the digits 0041 the value runs 0, 0, 4, 65, which is "A".
            unit = unit * 16 + digit;
          }
          pos_ += 4;
          // Each escape gives one UTF-16 unit. A surrogate pair arrives as two escapes, and a lone
          // surrogate is stored unchanged.
          out.push_back(static_cast<char16_t>(unit));
          break;
        }
        // Escapes known to JavaScript but not to JSON, such as \x41 or \', are refused.
        default:
          return false;
      }
    }
  }

  bool ParseNumber(JsonValue& out) {
    std::size_t start = pos_;
    Consume(u'-');
    // After "0" further digits stay unread, so "01" fails in the caller, which expects a separator
    // or the end.
    if (Consume(u'0')) {
      // a leading zero stands alone
    } else if (pos_ < text_.size() && IsDigit(text_[pos_])) {
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    } else {
      return false;
    }
    if (Consume(u'.')) {
      if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return false;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == u'e' || text_[pos_] == u'E')) {
      ++pos_;
      // Takes at most one sign; in "1e+-5" the minus then fails the digit test.
      if (!Consume(u'+')) Consume(u'-');
      if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return false;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    // The token is ASCII by construction.
    std::string token(pos_ - start, '\0');
    for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<char>(text_[start + i]);
    // The checks above ensure the well-formed token that DecimalToDouble requires. Size is no
    // error: "1e999" becomes an infinity.
    out = JsonValue::MakeNumber(DecimalToDouble(token));
    return true;
  }

  // A view, so the caller's text must outlive the Parser.
  std::u16string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ParseJsonText(std::u16string_view text, JsonValue& out) {
  // Filled locally so that `out` keeps its old value when the text turns out to be invalid.
  JsonValue value;
  Parser parser(text);
  if (!parser.ParseDocument(value)) return false;
  out = std::move(value);
  return true;
}

// Uses the same four blanks as the parser; empty text counts as blank.
bool IsBlankJsonText(std::u16string_view text) {
  for (char16_t unit : text) {
    if (!IsJsonSpace(unit)) return false;
  }
  return true;
}

}  // namespace qitong::core

// Small text tools of the emulator: splitting, form decoding as PHP does, HTML escaping,
// PHP-style JSON output and code page 936 conversion.
#include "devserver/text_util.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "platform/codepage.h"

namespace qitong::devserver {
namespace {

// Returns -1 for other characters, so FormDecode can test both digits before it uses them.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one UTF-8 character at `i`; returns the code point or -1 for an invalid sequence
// (then `length` is 1).
int32_t DecodeUtf8(std::string_view text, size_t i, size_t& length) {
  // The unsigned cast matters: where char is signed, bytes from 0x80 up would be negative and fail
  // the comparisons below.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  length = 1;
  if (b0 < 0x80) return b0;
  int need;
  int32_t cp;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; lead bytes
  // above 0xF4 would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
  } else {
    return -1;
  }
  // The last byte needed is at i + need, which must lie inside the text. A sequence cut off at the
  // end is invalid.
  if (i + static_cast<size_t>(need) >= text.size()) return -1;
  for (int k = 1; k <= need; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return -1;
    // Each following byte adds six bits: E4 BD A0 goes from 0x4 to 0x13D to 0x4F60.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone does not exclude overlong three- and four-byte forms, values above
  // U+10FFFF or surrogates, so the result is checked.
  if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return -1;
  // Set only on success. After a failure the caller moves on by one byte, so E4 BD 41 yields two
  // invalid bytes and then "A".
  length = static_cast<size_t>(need) + 1;
  return cp;
}

void AppendEscape(std::string& out, uint32_t unit) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", unit & 0xFFFFu);
  out += buffer;
}

void WriteString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    int32_t cp = DecodeUtf8(text, i, length);
    if (cp < 0) cp = 0xFFFD;
    // Advanced before the switch, because its cases continue with the next character directly.
    i += length;
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      // PHP's json_encode escapes the slash by default, so addresses appear as "https:\/\/...".
      case '/':
        out += "\\/";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (cp < 0x20) {
      AppendEscape(out, static_cast<uint32_t>(cp));
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      AppendEscape(out, static_cast<uint32_t>(cp));
    } else {
      uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      AppendEscape(out, 0xD800 + (v >> 10));
      AppendEscape(out, 0xDC00 + (v & 0x3FF));
    }
  }
  out += '"';
}

// Calls itself for nested values. The ordered type yields object keys in the order they were
// added, so handlers decide the field order of their answers.
void WriteValue(std::string& out, const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        WriteString(out, it.key());
        out += ':';
        WriteValue(out, it.value());
      }
      out += '}';
      break;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        WriteValue(out, element);
      }
      out += ']';
      break;
    }
    case nlohmann::json::value_t::string:
      WriteString(out, value.get_ref<const std::string&>());
      break;
    // Numbers, booleans and null need no PHP-style escaping, so the library's own output is used.
    default:
      out += value.dump();
      break;
  }
}

}  // namespace

// Gives at least one piece: an empty text gives one empty piece, and "a&&b" gives "a", "" and "b".
// The separator must not be empty, or the search would stay at the same place forever.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// Removes spaces and tabs only; line breaks stay.
std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// Bytes outside A to Z are left as they are, so UTF-8 text stays intact and the locale has no
// influence.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr cuts at the end of a short text, so a text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

std::string FormDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      // A "%" without two hex digits after it is kept as it is, so "100%" and "%zz" come out
      // unchanged.
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

FormFields ParseForm(std::string_view text) {
  FormFields fields;
  if (text.empty()) return fields;
  // Split before decoding, so that an encoded "&" or "=" (%26, %3D) stays part of its name or
  // value. Repeated names are all kept, in order.
  for (const std::string& piece : Split(text, "&")) {
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    if (eq == std::string::npos) {
      // A name without "=" is kept with an empty value, so HasField still finds it.
      fields.emplace_back(FormDecode(piece), "");
    } else {
      fields.emplace_back(FormDecode(piece.substr(0, eq)), FormDecode(piece.substr(eq + 1)));
    }
  }
  return fields;
}

// The first of several fields with the same name wins. A field that is present but empty gives an
// empty text, not `def`.
std::string FormValue(const FormFields& fields, std::string_view name, std::string_view def) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return std::string(def);
}

bool HasField(const FormFields& fields, std::string_view name) {
  for (const auto& field : fields) {
    if (field.first == name) return true;
  }
  return false;
}

std::string PercentEncode(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned char so that c >> 4 is a valid index for bytes from 0x80 up: 0xE4 becomes
  // "%E4". A space becomes "%20", not "+".
  for (unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Works in one pass, so the "&" of an entity it has just written is not escaped again.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#039;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// Unlike HtmlEscape it keeps "&", so a text that already holds "&amp;" is shown by a browser as
// "&". Double quotes are replaced only where they would end an attribute.
std::string HtmlText(std::string_view text, bool inAttribute) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"' && inAttribute) {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string PhpJson(const nlohmann::ordered_json& value) {
  std::string out;
  WriteValue(out, value);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) { return platform::Utf8ToCp936(utf8); }
std::string GbkToUtf8(std::string_view gbk) { return platform::Cp936ToUtf8(gbk); }

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t length = 1;
    int32_t cp = DecodeUtf8(bytes, i, length);
    if (cp < 0) {
      // The UTF-8 bytes of U+FFFD, one for each invalid byte, so the result can be longer than the
      // input.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

// The unit is chosen before rounding: 1536 gives "1.5 K", while 1048575 is still below the next
// unit and gives "1024.0 K".
std::string SizeText(uint64_t bytes) {
  char buffer[32];
  if (bytes < 1024) {
    std::snprintf(buffer, sizeof buffer, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024ull * 1024) {
    std::snprintf(buffer, sizeof buffer, "%.1f K", bytes / 1024.0);
  } else if (bytes < 1024ull * 1024 * 1024) {
    std::snprintf(buffer, sizeof buffer, "%.1f M", bytes / (1024.0 * 1024));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f G", bytes / (1024.0 * 1024 * 1024));
  }
  return buffer;
}

std::string HexOf(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  // The digest is raw bytes that may include zero, so the view takes its length from `size`: 32
  // bytes, giving 64 hex digits.
  return HexOf(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string NowText() {
  time_t now = time(nullptr);
  struct tm local = platform::LocalTimeOf(now);
  char buffer[32];
  // Every field has a fixed width, so such texts sort in time order; the 19 characters fit the
  // buffer.
  strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

}  // namespace qitong::devserver

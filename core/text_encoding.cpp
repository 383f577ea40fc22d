// Encoding helpers: inner text (code page 936 with GB18030's four-byte forms) <-> UTF-8, percent-encoding, MD5 in hexadecimal, Base64.
#include <array>

#include "core/text.h"
#include "platform/codepage.h"
#include "platform/md5.h"

namespace qitong::core {
namespace {

// Converts between code page 936, UTF-8, percent-encoded, hexadecimal and Base64 text. The
// character conversions and the MD5 digest come from the platform layer, while the hexadecimal and
// Base64 work is done here byte by byte. The character conversions and UrlEncode cut their input
// at the first zero byte; Md5Hex and Base64Encode take zero bytes like others, so binary data can
// go through them. No state is kept between calls.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The text up to its first zero byte: texts of the system hold no zero bytes.
std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

// Inverse of kBase64Alphabet: 'b' gives 27 and '/' gives 63. The -1 for foreign characters, "="
// included, is what makes Base64Decode stop a group.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Utf8ToGbk(std::string_view bytes) {
  if (bytes.empty()) return {};
  return platform::Utf8ToCp936(UpToZero(bytes));
}

std::string GbkToUtf8(std::string_view text) {
  return std::string(UpToZero(platform::Cp936ToUtf8(UpToZero(text))));
}

std::string UrlEncode(std::string_view text, bool keepUnreserved, bool asUtf8) {
  text = UpToZero(text);
  if (text.empty()) return {};
  const std::string bytes = asUtf8 ? GbkToUtf8(text) : std::string(text);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    // Unsigned, because a negative char would make b >> 4 a negative index into kHex.
    auto b = static_cast<unsigned char>(ch);
    bool unreserved = b == '-' || b == '.' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                      (b >= 'a' && b <= 'z');
    if (keepUnreserved && unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::string LowerHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  auto digest = platform::ComputeMd5(bytes);
  if (!digest) return {};
  return LowerHex(std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size()));
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Four characters per started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, read as four 6-bit indexes: "Man" gives 19, 22, 5, 46, that is
    // "TWFu".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64Alphabet[v >> 18];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The absent bytes count as zero bits: "M" alone gives indexes 19 and 16, then padding,
    // "TQ==".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64Alphabet[v >> 18];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view text, bool stripTrailingZeros) {
  // Spaces and CR LF pairs carry nothing; a lone CR or LF is an ordinary foreign character.
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    clean += text[i];
  }
  std::string out;
  out.reserve(clean.size() / 4 * 3 + 3);
  int lastStop = 0;  // 1-based position in the last group of its first foreign character, or 0
  for (std::size_t group = 0; group < clean.size(); group += 4) {
    unsigned v = 0;
    int stop = 0;
    for (int k = 0; k < 4; ++k) {
      int value = 0;
      const std::size_t at = group + static_cast<std::size_t>(k);
      // After a foreign character or past the end, the remaining positions add zero bits, so v
      // still gets its four shifts and the bytes below line up.
      if (stop == 0 && at < clean.size()) {
        value = Base64Value(clean[at]);
        if (value < 0) {
          stop = k + 1;
          value = 0;
        }
      }
      v = v << 6 | static_cast<unsigned>(value);
    }
    out += static_cast<char>(v >> 16);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
    lastStop = stop;
  }
  // "TQ==" stops at 3 and keeps one byte, "TWE=" stops at 4 and keeps two. Without a foreign
  // character nothing is trimmed: "TQ" gives "M" and two zero bytes.
  if (lastStop == 3) {
    out.resize(out.size() - 2);
  } else if (lastStop == 4) {
    out.resize(out.size() - 1);
  }
  // Zero bytes that belong to the data go as well, so this suits text, not binary content.
  if (stripTrailingZeros) {
    while (!out.empty() && out.back() == '\0') out.pop_back();
  }
  return out;
}

namespace literals {
std::string operator""_gbk(const char* utf8, std::size_t length) {
  return Utf8ToGbk(std::string_view(utf8, length));
}
}  // namespace literals

}  // namespace qitong::core

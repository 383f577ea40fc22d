// Conversions between code page 936, UTF-8 and UTF-16 through tables made once from the system.
#include "platform/codepage.h"

#include <array>
#include <cstdint>
#include <memory>

#include "platform/codepage_tables.h"

namespace qitong::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kQuestion = u'?';

std::unique_ptr<Cp936Tables> BuildTables() {
  auto tables = std::make_unique<Cp936Tables>();
  FillCp936Tables(*tables);
  return tables;
}

const Cp936Tables& Tables() {
  static const std::unique_ptr<Cp936Tables> tables = BuildTables();
  return *tables;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (cp >> 10));
    out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
  }
}

// One UTF-8 sequence at `i` (Unicode table 3-7, well-formed UTF-8): true with its code point
// and `next` just behind it; false with `next` just behind the maximal ill-formed subpart (at
// least one byte: C0, C1, F5-FF, a stray continuation byte, or a sequence cut short).
bool DecodeUtf8At(std::string_view bytes, std::size_t i, char32_t& cp, std::size_t& next) {
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char b = at(i);
  if (b < 0x80) {
    cp = b;
    next = i + 1;
    return true;
  }
  // Length and the allowed range of the second byte.
  int length = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  }
  if (length == 0) {
    next = i + 1;
    return false;
  }
  cp = b & (0xFF >> (length + 1));
  std::size_t j = i + 1;
  for (int k = 1; k < length; ++k, ++j) {
    const unsigned char allowedLo = k == 1 ? lo : 0x80;
    const unsigned char allowedHi = k == 1 ? hi : 0xBF;
    if (j >= n || at(j) < allowedLo || at(j) > allowedHi) {
      next = j;
      return false;
    }
    cp = cp << 6 | (at(j) & 0x3F);
  }
  next = j;
  return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8Bytes) {
  std::u16string out;
  out.reserve(utf8Bytes.size());
  std::size_t i = 0;
  while (i < utf8Bytes.size()) {
    char32_t cp = 0;
    std::size_t next = 0;
    if (DecodeUtf8At(utf8Bytes, i, cp, next)) {
      AppendUtf16(out, cp);
    } else {
      // The maximal ill-formed subpart is one replacement; decoding resumes behind it.
      out += kReplacement;
    }
    i = next;
  }
  return out;
}

bool IsWellFormedUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    if (!DecodeUtf8At(bytes, i, cp, i)) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string Cp936ToUtf16(std::string_view cp936Bytes) {
  const Cp936Tables& t = Tables();
  std::u16string out;
  out.reserve(cp936Bytes.size());
  const std::size_t n = cp936Bytes.size();
  std::size_t i = 0;
  while (i < n) {
    auto b = static_cast<unsigned char>(cp936Bytes[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
    } else if (b == 0x80 || b == 0xFF) {
      char16_t unit = t.highSingle[b - 0x80];
      out += unit ? unit : kQuestion;
      ++i;
    } else if (i + 1 >= n) {
      out += kQuestion;  // lead byte without its trail byte
      ++i;
    } else {
      auto trail = static_cast<unsigned char>(cp936Bytes[i + 1]);
      if (trail < 0x40) {
        out += kQuestion;  // not a trail byte: it is converted on its own next
        ++i;
        continue;
      }
      char16_t unit = t.toUnicode[b << 8 | trail];
      out += unit ? unit : kQuestion;
      i += 2;
    }
  }
  return out;
}

std::string Utf16ToCp936(std::u16string_view utf16) {
  const Cp936Tables& t = Tables();
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char16_t unit = utf16[i];
    if (unit == 0) {
      out += '\0';
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      ++i;  // a character outside the BMP: one "?" for the pair
      out += '?';
      continue;
    }
    std::uint16_t code = t.fromUnicode[unit];
    if (code == 0) {
      out += '?';
    } else if (code < 0x100) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    }
  }
  return out;
}

std::string Utf8ToCp936(std::string_view utf8Bytes) { return Utf16ToCp936(Utf8ToUtf16(utf8Bytes)); }

std::string Cp936ToUtf8(std::string_view cp936Bytes) {
  return Utf16ToUtf8(Cp936ToUtf16(cp936Bytes));
}

}  // namespace qitong::platform

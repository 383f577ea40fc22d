// Conversions between code page 936, UTF-8 and UTF-16 through tables made once from glibc iconv.
#include "platform/codepage.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qitong::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kQuestion = u'?';

// Four-byte forms [81-FE][30-39][81-FE][30-39] are numbered by their linear index: the BMP
// characters that have no two-byte form take 0 up to kBmpFourByteEnd - 1 (in code point order,
// as glibc's "GB18030" table gives them); U+10000 to U+10FFFF take kSupplementaryStart on, in
// order, so they need no table.
constexpr std::uint32_t kBmpFourByteEnd = 39420;
constexpr std::uint32_t kSupplementaryStart = 189000;  // 90 30 81 30
constexpr std::uint32_t kFourByteLimit = 126 * 10 * 126 * 10;
// A few private-use code points have no form at all in glibc's table (later editions of the
// standard gave their old codes to other characters). So that every text survives, they take
// the indices from kBmpFourByteEnd on, in code point order; no other program reads those.
// kNoFourByte marks a code point that needs no four-byte form.
constexpr std::uint16_t kNoFourByte = 0xFFFF;
// Bytes of a file name that are no UTF-8 (0x80-0xFF) take the unused indices from here on, for
// file names only (FromFileName / ToFileName): every other conversion reads them as "?".
constexpr std::uint32_t kRawByteStart = 180000;

// Both directions as flat tables. glibc iconv stops at the first character it cannot map, so
// it is asked once per character here and never on live text.
struct Cp936Tables {
  // Code point of each two-byte code (lead << 8 | trail), 0 when unmapped: the code-936 meaning,
  // and for the codes 936 leaves empty the GB18030 meaning (its two-byte area extends 936's).
  std::array<char16_t, 65536> toUnicode{};
  // Code point of each single byte 0x80-0xFF, 0 when unmapped.
  std::array<char16_t, 128> highSingle{};
  // Code-936 form of each BMP code point: below 0x100 one byte, else lead << 8 | trail; 0 when
  // there is no one- or two-byte form (U+0000 itself maps to the byte 0 and is handled apart).
  std::array<std::uint16_t, 65536> fromUnicode{};
  // Linear index of the four-byte form of each BMP code point without a shorter form, else
  // kNoFourByte.
  std::array<std::uint16_t, 65536> fourByteIndex{};
  // BMP code point of each four-byte index below fourByteEnd, 0 when unused.
  std::array<char16_t, 65536> fromFourByte{};
  std::uint32_t fourByteEnd = 0;
  // The few two-byte codes that stand for characters beyond the BMP (toUnicode holds
  // kWideTwoByte for them): code and code point.
  std::vector<std::pair<std::uint16_t, char32_t>> wideTwoByte;
};

// A toUnicode entry whose character lies beyond the BMP (a surrogate: never a character).
constexpr char16_t kWideTwoByte = 0xD800;

// One conversion of a few bytes; the number of output bytes, or -1 when iconv refuses.
int ConvertOnce(iconv_t cd, const char* in, std::size_t inLen, char* out, std::size_t outCap) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  std::size_t inLeft = inLen;
  std::size_t outLeft = outCap;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return -1;
  }
  return static_cast<int>(outCap - outLeft);
}

// A decoded single code unit, or 0 when `out` is not exactly one BMP unit.
char16_t OneUnit(const char* out, int len) {
  if (len != 2) return 0;
  char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                        (static_cast<unsigned char>(out[1]) << 8));
  if (unit >= 0xD800 && unit <= 0xDFFF) return 0;
  return unit;
}

bool IsFourByteSecond(unsigned char b) { return b >= 0x30 && b <= 0x39; }

std::uint32_t FourByteIndex(unsigned char b0, unsigned char b1, unsigned char b2,
                            unsigned char b3) {
  return ((static_cast<std::uint32_t>(b0 - 0x81) * 10 + (b1 - 0x30)) * 126 + (b2 - 0x81)) * 10 +
         (b3 - 0x30);
}

void AppendFourByte(std::string& out, std::uint32_t index) {
  const char b3 = static_cast<char>(0x30 + index % 10);
  index /= 10;
  const char b2 = static_cast<char>(0x81 + index % 126);
  index /= 126;
  const char b1 = static_cast<char>(0x30 + index % 10);
  index /= 10;
  out += static_cast<char>(0x81 + index);
  out += b1;
  out += b2;
  out += b3;
}

std::unique_ptr<Cp936Tables> BuildTables() {
  auto tables = std::make_unique<Cp936Tables>();
  tables->fourByteIndex.fill(kNoFourByte);
  iconv_t decode = iconv_open("UTF-16LE", "CP936");
  iconv_t encode = iconv_open("CP936", "UTF-16LE");
  iconv_t decodeWide = iconv_open("UTF-16LE", "GB18030");
  iconv_t encodeWide = iconv_open("GB18030", "UTF-16LE");
  const auto failed = reinterpret_cast<iconv_t>(-1);
  char out[16];
  if (decode != failed) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      char in = static_cast<char>(byte);
      tables->highSingle[byte - 0x80] = OneUnit(out, ConvertOnce(decode, &in, 1, out, sizeof out));
    }
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      char16_t unit = 0;
      if (decode != failed) unit = OneUnit(out, ConvertOnce(decode, in, 2, out, sizeof out));
      if (unit == 0 && decodeWide != failed) {
        const int len = ConvertOnce(decodeWide, in, 2, out, sizeof out);
        unit = OneUnit(out, len);
        if (len == 4) {
          const std::u16string pair{
              static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                    static_cast<unsigned char>(out[1]) << 8),
              static_cast<char16_t>(static_cast<unsigned char>(out[2]) |
                                    static_cast<unsigned char>(out[3]) << 8)};
          if (pair[0] >= 0xD800 && pair[0] <= 0xDBFF && pair[1] >= 0xDC00 && pair[1] <= 0xDFFF) {
            unit = kWideTwoByte;
            tables->wideTwoByte.emplace_back(
                static_cast<std::uint16_t>(lead << 8 | trail),
                0x10000 + ((pair[0] - 0xD800) << 10) + (pair[1] - 0xDC00));
          }
        }
      }
      tables->toUnicode[lead << 8 | trail] = unit;
    }
  }
  std::uint32_t privateIndex = kBmpFourByteEnd;
  for (int cp = 1; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x80) {
      tables->fromUnicode[cp] = static_cast<std::uint16_t>(cp);
      continue;
    }
    char in[2] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8)};
    int len = encode != failed ? ConvertOnce(encode, in, 2, out, sizeof out) : -1;
    auto b0 = static_cast<unsigned char>(out[0]);
    auto b1 = static_cast<unsigned char>(out[1]);
    if (len == 1 && b0 >= 0x80) {
      tables->fromUnicode[cp] = b0;
      continue;
    }
    if (len == 2 && b0 >= 0x81) {
      tables->fromUnicode[cp] = static_cast<std::uint16_t>(b0 << 8 | b1);
      continue;
    }
    len = encodeWide != failed ? ConvertOnce(encodeWide, in, 2, out, sizeof out) : -1;
    b0 = static_cast<unsigned char>(out[0]);
    b1 = static_cast<unsigned char>(out[1]);
    if (len == 2 && b0 >= 0x81 && tables->toUnicode[b0 << 8 | b1] == cp) {
      tables->fromUnicode[cp] = static_cast<std::uint16_t>(b0 << 8 | b1);
      continue;
    }
    std::uint32_t index = kFourByteLimit;
    if (len == 4 && IsFourByteSecond(static_cast<unsigned char>(out[1]))) {
      index = FourByteIndex(b0, b1, static_cast<unsigned char>(out[2]),
                            static_cast<unsigned char>(out[3]));
    }
    if (index >= kBmpFourByteEnd) index = privateIndex++;
    tables->fourByteIndex[cp] = static_cast<std::uint16_t>(index);
    tables->fromFourByte[index] = static_cast<char16_t>(cp);
  }
  tables->fourByteEnd = privateIndex;
  for (iconv_t cd : {decode, encode, decodeWide, encodeWide}) {
    if (cd != failed) iconv_close(cd);
  }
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

namespace {

// One character of inner text at `i` (callers handle bytes below 0x80 themselves): its code
// point, or "?" for what is not a character, with `i` moved behind what it took.
char32_t DecodeCp936At(const Cp936Tables& t, std::string_view bytes, std::size_t& i) {
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char b = at(i);
  if (b == 0x80 || b == 0xFF) {
    ++i;
    char16_t unit = t.highSingle[b - 0x80];
    return unit ? unit : kQuestion;
  }
  if (i + 1 >= n) {
    ++i;
    return kQuestion;  // lead byte without its trail byte
  }
  const unsigned char trail = at(i + 1);
  if (IsFourByteSecond(trail) && i + 3 < n && at(i + 2) >= 0x81 && at(i + 2) <= 0xFE &&
      IsFourByteSecond(at(i + 3))) {
    const std::uint32_t index = FourByteIndex(b, trail, at(i + 2), at(i + 3));
    i += 4;
    if (index < t.fourByteEnd) {
      char16_t unit = t.fromFourByte[index];
      return unit ? unit : kQuestion;
    }
    if (index >= kSupplementaryStart && index < kSupplementaryStart + 0x100000) {
      return 0x10000 + (index - kSupplementaryStart);
    }
    return kQuestion;
  }
  if (trail < 0x40) {
    ++i;
    return kQuestion;  // not a trail byte: it is converted on its own next
  }
  i += 2;
  const auto code = static_cast<std::uint16_t>(b << 8 | trail);
  const char16_t unit = t.toUnicode[code];
  if (unit == kWideTwoByte) {
    for (const auto& [wideCode, cp] : t.wideTwoByte) {
      if (wideCode == code) return cp;
    }
  }
  return unit ? unit : kQuestion;
}

// Appends the inner form of `cp` (not zero, not a surrogate, at most U+10FFFF).
void AppendCp936(const Cp936Tables& t, std::string& out, char32_t cp) {
  if (cp >= 0x10000) {
    for (const auto& [code, wideCp] : t.wideTwoByte) {
      if (wideCp == cp) {
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
        return;
      }
    }
    AppendFourByte(out, kSupplementaryStart + (cp - 0x10000));
    return;
  }
  const std::uint16_t code = t.fromUnicode[cp];
  if (code != 0) {
    if (code < 0x100) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    }
  } else if (t.fourByteIndex[cp] != kNoFourByte) {
    AppendFourByte(out, t.fourByteIndex[cp]);
  } else {
    out += '?';
  }
}

// Length of the run of bytes below 0x80 from `i` on.
std::size_t AsciiRun(std::string_view bytes, std::size_t i) {
  std::size_t j = i;
  while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
  return j - i;
}

}  // namespace

std::u16string Cp936ToUtf16(std::string_view cp936Bytes) {
  const Cp936Tables& t = Tables();
  std::u16string out;
  out.reserve(cp936Bytes.size());
  std::size_t i = 0;
  while (i < cp936Bytes.size()) {
    auto b = static_cast<unsigned char>(cp936Bytes[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
    } else {
      AppendUtf16(out, DecodeCp936At(t, cp936Bytes, i));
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
    if (unit < 0x80) {
      out += static_cast<char>(unit);
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      AppendCp936(t, out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += '?';  // an unpaired surrogate is no character
    } else {
      AppendCp936(t, out, unit);
    }
  }
  return out;
}

std::string Utf8ToCp936(std::string_view utf8Bytes) {
  std::string out;
  out.reserve(utf8Bytes.size());
  std::size_t i = 0;
  const std::size_t n = utf8Bytes.size();
  const Cp936Tables* t = nullptr;
  while (i < n) {
    if (std::size_t run = AsciiRun(utf8Bytes, i); run > 0) {
      out.append(utf8Bytes.substr(i, run));
      i += run;
      continue;
    }
    if (t == nullptr) t = &Tables();
    char32_t cp = 0;
    std::size_t next = 0;
    if (DecodeUtf8At(utf8Bytes, i, cp, next)) {
      AppendCp936(*t, out, cp);
    } else {
      out += '?';  // one maximal ill-formed subpart
    }
    i = next;
  }
  return out;
}

std::string Cp936ToUtf8(std::string_view cp936Bytes) {
  std::string out;
  out.reserve(cp936Bytes.size() + cp936Bytes.size() / 2);
  std::size_t i = 0;
  const std::size_t n = cp936Bytes.size();
  const Cp936Tables* t = nullptr;
  while (i < n) {
    if (std::size_t run = AsciiRun(cp936Bytes, i); run > 0) {
      out.append(cp936Bytes.substr(i, run));
      i += run;
      continue;
    }
    if (t == nullptr) t = &Tables();
    AppendUtf8(out, DecodeCp936At(*t, cp936Bytes, i));
  }
  return out;
}

std::string FromFileName(std::string_view nameBytes) {
  std::string out;
  out.reserve(nameBytes.size());
  std::size_t i = 0;
  const std::size_t n = nameBytes.size();
  const Cp936Tables* t = nullptr;
  while (i < n) {
    if (std::size_t run = AsciiRun(nameBytes, i); run > 0) {
      out.append(nameBytes.substr(i, run));
      i += run;
      continue;
    }
    if (t == nullptr) t = &Tables();
    char32_t cp = 0;
    std::size_t next = 0;
    if (DecodeUtf8At(nameBytes, i, cp, next)) {
      AppendCp936(*t, out, cp);
    } else {
      for (std::size_t k = i; k < next; ++k) {
        AppendFourByte(out, kRawByteStart + (static_cast<unsigned char>(nameBytes[k]) - 0x80));
      }
    }
    i = next;
  }
  return out;
}

std::string ToFileName(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  std::size_t i = 0;
  const std::size_t n = text.size();
  const Cp936Tables* t = nullptr;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    if (std::size_t run = AsciiRun(text, i); run > 0) {
      out.append(text.substr(i, run));
      i += run;
      continue;
    }
    if (t == nullptr) t = &Tables();
    if (CharacterLength(text, i) == 4) {
      const std::uint32_t index = FourByteIndex(at(i), at(i + 1), at(i + 2), at(i + 3));
      if (index >= kRawByteStart && index < kRawByteStart + 0x80) {
        out += static_cast<char>(0x80 + (index - kRawByteStart));
        i += 4;
        continue;
      }
    }
    AppendUtf8(out, DecodeCp936At(*t, text, i));
  }
  return out;
}

}  // namespace qitong::platform

// Wire form of a request's URL and header fields.
#include "net/wire_format.h"

#include "core/text.h"

namespace qitong::net {
namespace {

// Turns a request's URL and header fields into the text libcurl is given. WireUrl works byte by
// byte, while CurlHeaderList cleans and merges the fields in one pass, formats them in a second
// and then appends its suppressing entries. SameHeaderName decides both which fields merge and
// whether such an entry is still needed. No state is kept between calls.
char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0x0F]; }

// A CR or LF left inside a field would split it into two header lines.
std::string WithoutLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string WireUrl(std::string_view url) {
  bool wide = false;
  // One high byte makes the whole URL count as code page 936; pure ASCII skips the conversion.
  for (const char c : url) wide = wide || static_cast<unsigned char>(c) >= 0x80;
  const std::string bytes = wide ? core::GbkToUtf8(url) : std::string(url);
  std::string result;
  result.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // "%" itself is not escaped, so an existing "%20" stays as it is, while byte 0xE4 becomes
    // "%E4".
    if (byte >= 0x80 || byte <= 0x20 || byte == 0x7F) {
      result += '%';
      result += HexDigit(byte >> 4);
      result += HexDigit(byte);
    } else {
      result += c;
    }
  }
  return result;
}

bool IsHttpUrl(std::string_view url) {
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (LowerAscii(url[i]) != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

bool SameHeaderName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::vector<std::string> CurlHeaderList(const std::vector<HeaderField>& fields, bool hasBody,
                                        bool viaProxy) {
  std::vector<HeaderField> merged;
  for (const auto& field : fields) {
    HeaderField clean{WithoutLineBreaks(field.name), WithoutLineBreaks(field.value)};
    // Tested after the cleaning, so a name made only of line breaks is dropped too.
    if (clean.name.empty()) continue;
    bool replaced = false;
    for (auto& have : merged) {
      if (SameHeaderName(have.name, clean.name)) {
        have = clean;
        replaced = true;
        break;
      }
    }
    if (!replaced) merged.push_back(std::move(clean));
  }
  auto given = [&](std::string_view name) {
    for (const auto& have : merged) {
      // A field with an empty value also counts: "Accept" without a value goes out as "Accept;"
      // and no "Accept:" follows.
      if (SameHeaderName(have.name, name)) return true;
    }
    return false;
  };
  std::vector<std::string> list;
  for (const auto& field : merged) {
    list.push_back(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
  }
  if (!given("Accept")) list.emplace_back("Accept:");
  if (!given("Expect")) list.emplace_back("Expect:");
  if (hasBody && !given("Content-Type")) list.emplace_back("Content-Type:");
  if (viaProxy && !given("Proxy-Connection")) list.emplace_back("Proxy-Connection:");
  return list;
}

}  // namespace qitong::net

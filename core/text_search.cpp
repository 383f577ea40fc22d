// Marker search on code-936 text: FindText, ReplaceText, TextBetween, TextBefore, TextAfterLast,
// FileExtension.
#include <cstddef>

#include "core/text.h"
#include "platform/codepage.h"

namespace qitong::core {
namespace {

using platform::IsLeadByte;

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Byte length of the character that starts at `i` (the last byte of the text counts as one).
std::size_t CharLength(std::string_view text, std::size_t i) {
  return platform::CharacterLength(text, i);
}

// True when `marker` occurs at byte `i` of `text`, `i` being a character boundary. With
// `caseInsensitive`, ASCII letters of one-byte characters of the text match either case; the
// bytes of two-byte characters always match exactly.
bool MatchesAt(std::string_view text, std::size_t i, std::string_view marker,
               bool caseInsensitive) {
  if (i + marker.size() > text.size()) return false;
  if (!caseInsensitive) return text.compare(i, marker.size(), marker) == 0;
  std::size_t k = 0;
  while (k < marker.size()) {
    auto t = static_cast<unsigned char>(text[i + k]);
    auto m = static_cast<unsigned char>(marker[k]);
    if (IsLeadByte(t)) {
      if (t != m) return false;
      if (k + 1 < marker.size() && text[i + k + 1] != marker[k + 1]) return false;
      k += 2;
    } else {
      if (Fold(t) != Fold(m)) return false;
      k += 1;
    }
  }
  return true;
}

}  // namespace

int FindText(std::string_view text, std::string_view marker, int start, bool caseInsensitive) {
  const auto n = static_cast<long long>(text.size());
  if (start < 1) start = 1;
  if (start > n) return 0;  // the searched part is empty
  if (marker.empty()) return 1;
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
    if (static_cast<long long>(i) + 1 >= start && MatchesAt(text, i, marker, caseInsensitive)) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (MatchesAt(text, i, from, false)) {
      out.append(to);
      i += from.size();
    } else {
      std::size_t len = CharLength(text, i);
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start, bool caseInsensitive) {
  // "#引号" in code page 936: a caller's way to write a double quote inside a marker.
  static const std::string kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";
  const std::string leftMarker = ReplaceText(left, kQuotePlaceholder, "\"");
  const std::string rightMarker = ReplaceText(right, kQuotePlaceholder, "\"");
  const int leftAt = FindText(text, leftMarker, start, caseInsensitive);
  if (leftAt == 0) return {};
  const int after = leftAt + static_cast<int>(leftMarker.size());
  const int rightAt = FindText(text, rightMarker, after, caseInsensitive);
  if (rightAt < after) return {};  // absent (0), or an empty marker reported at position 1
  return std::string(
      text.substr(static_cast<std::size_t>(after - 1), static_cast<std::size_t>(rightAt - after)));
}

std::string TextBefore(std::string_view text, std::string_view marker, int start,
                       bool caseInsensitive) {
  const int at = FindText(text, marker, start, caseInsensitive);
  if (at == 0) return {};
  return std::string(text.substr(0, static_cast<std::size_t>(at - 1)));
}

std::string TextAfterLast(std::string_view text, std::string_view marker, int end,
                          bool caseInsensitive) {
  if (marker.empty()) return {};
  // An occurrence at byte i (0-based) ends at position i + size; it must end at or before end - 1.
  const auto n = static_cast<long long>(text.size());
  const long long limit = (end == kWholeText || end > n) ? n : static_cast<long long>(end) - 1;
  bool found = false;
  std::size_t last = 0;
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
    if (static_cast<long long>(i + marker.size()) > limit) break;
    if (MatchesAt(text, i, marker, caseInsensitive)) {
      found = true;
      last = i;
    }
  }
  if (!found) return {};
  return std::string(text.substr(last + marker.size()));
}

std::string FileExtension(std::string_view name) {
  // As the Windows path functions define it: the last dot after the last separator, undone by a
  // later space; two-byte characters are stepped over so a trail byte 0x5C is no separator.
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < name.size() && name[i] != '\0'; i += CharLength(name, i)) {
    char c = name[i];
    if (c == '\\' || c == '/' || c == ' ') {
      dot = std::string_view::npos;
    } else if (c == '.') {
      dot = i;
    }
  }
  if (dot == std::string_view::npos) return {};
  std::string_view rest = name.substr(dot);
  return std::string(rest.substr(0, rest.find('\0')));
}

}  // namespace qitong::core

// The cookie model: collecting "Set-Cookie" lines into a cookie text and merging cookie texts.
#include "net/cookies.h"

#include <vector>

#include "core/text.h"
#include "net/curl_transfer.h"
#include "net/headers.h"
#include "net/spaces.h"

namespace qitong::net {
namespace {

// `text` split at `separator` (found at character boundaries). No item follows a trailing
// separator, empty text gives no item, an empty item between adjacent separators stays.
std::vector<std::string> SplitItems(std::string_view text, std::string_view separator) {
  std::vector<std::string> items;
  // An empty separator must be handled before the loop: FindText answers 1 for an empty marker, so
  // pos would stay at 1 and the loop would never end.
  if (separator.empty()) {
    if (!text.empty()) items.emplace_back(text);
    return items;
  }
  // Positions are 1-based, as FindText counts them. "a;;b" split at ";" finds 2, then 3, then
  // nothing, giving "a", "" and "b". For "a;" pos ends at 3, past the length 2, so no empty last
  // item is added.
  int pos = 1;
  const int length = static_cast<int>(text.size());
  while (pos <= length) {
    const int found = core::FindText(text, separator, pos);
    if (found == 0) {
      items.emplace_back(text.substr(static_cast<std::size_t>(pos - 1)));
      break;
    }
    items.emplace_back(
        text.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(found - pos)));
    pos = found + static_cast<int>(separator.size());
  }
  return items;
}

// Every "Set-Cookie:" removed, the letters compared ignoring case.
std::string RemoveSetCookieMarker(std::string_view line) {
  static constexpr std::string_view kMarker = "Set-Cookie:";
  std::string result;
  int pos = 1;
  while (true) {
    const int found = core::FindText(line, kMarker, pos, true);
    if (found == 0) break;
    result.append(
        line.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(found - pos)));
    pos = found + static_cast<int>(kMarker.size());
  }
  if (pos <= static_cast<int>(line.size()))
    result.append(line.substr(static_cast<std::size_t>(pos - 1)));
  return result;
}

bool EndsWithDeleted(std::string_view item) {
  static constexpr std::string_view kDeleted = "=deleted";
  return item.size() >= kDeleted.size() && item.substr(item.size() - kDeleted.size()) == kDeleted;
}

std::string JoinItems(const std::vector<std::string>& items, std::string_view separator) {
  std::string result;
  for (const auto& item : items) {
    result += item;
    result += separator;
  }
  // Each item was followed by a separator, so the last one is cut off. With no items the text is
  // shorter than a separator and stays empty.
  if (result.size() >= separator.size()) result.resize(result.size() - separator.size());
  return result;
}

}  // namespace

std::string CollectSetCookies(std::string_view headerText) {
  std::vector<std::string> values;
  for (const auto& line : SplitHeaderLines(headerText)) {
    if (core::TextBefore(line, ": ") != "Set-Cookie") continue;
    // Without a ";" there is no right marker for TextBetween, so the value is what remains once
    // the header name is removed.
    if (line.find(';') == std::string::npos) {
      values.push_back(TrimSpaces(RemoveSetCookieMarker(line)));
    } else {
      values.push_back(TrimSpaces(core::TextBetween(line, "Set-Cookie:", ";")));
    }
  }
  return JoinItems(values, "; ");
}

std::string CookiesOfAnswer(std::string_view requestUrl, std::string_view finalUrl,
                            std::string_view headerText) {
  // SameOrigin is also false when either address cannot be parsed, so such an answer gives no
  // cookies.
  if (!SameOrigin(requestUrl, finalUrl)) return {};
  return CollectSetCookies(headerText);
}

std::string MergeCookies(std::string& oldCookies, std::string& newCookies) {
  // Removing spaces turns "; " into ";", which lets both texts be split at ";" alone and names
  // match exactly.
  oldCookies = RemoveSpaces(oldCookies);
  newCookies = RemoveSpaces(newCookies);
  // The new items go in first, so an old item is added only if its name is not there yet. Each
  // added old item then blocks later old ones of that name.
  std::vector<std::string> merged = SplitItems(newCookies, ";");
  for (auto& item : SplitItems(oldCookies, ";")) {
    const std::string name = CookieName(item);
    bool known = false;
    for (const auto& have : merged) {
      if (CookieName(have) == name) {
        known = true;
        break;
      }
    }
    if (!known) merged.push_back(std::move(item));
  }
  // Deleted items are dropped only after the merge, because they must first displace the old item.
  // Old "a=1; b=2" with new "a=deleted; c=3" merges to a=deleted, c=3, b=2 and ends as "c=3; b=2".
  std::vector<std::string> kept;
  for (auto& item : merged) {
    if (!EndsWithDeleted(item)) kept.push_back(std::move(item));
  }
  // Exact repeats can come only from newCookies here, whose items were not compared with each
  // other. Two new items with one name but different values both stay.
  std::string result = DistinctItems(JoinItems(kept, "; "), "; ");
  oldCookies = result;
  return result;
}

std::string CookieName(std::string_view item) {
  const auto equals = item.find('=');  // "=" (0x3D) is never a trail byte
  return TrimSpaces(equals == std::string_view::npos ? item : item.substr(0, equals));
}

std::string DistinctItems(std::string_view text, std::string_view separator) {
  std::vector<std::string> kept;
  for (auto& item : SplitItems(text, separator)) {
    bool seen = false;
    for (const auto& have : kept) {
      if (have == item) {
        seen = true;
        break;
      }
    }
    if (!seen) kept.push_back(std::move(item));
  }
  return JoinItems(kept, separator);
}

}  // namespace qitong::net

// Cookie text: items "name=value" joined by "; ", collected from "Set-Cookie" lines and merged.
#pragma once

#include <string>
#include <string_view>

namespace qitong::net {

// The cookie text of the "Set-Cookie" lines of a header text (lines split at CR LF; a line counts
// when its text before the first ": " is exactly "Set-Cookie"). Only name and value survive; the
// attributes after the first ";" are dropped. Values are joined by "; "; empty text when there
// is no such line. A status line or any other line drops out. Pure.
std::string CollectSetCookies(std::string_view headerText);

// The cookies an answer gives its request: CollectSetCookies(headerText) when the answer came
// from the scheme, host and port the request was sent to (SameOrigin(requestUrl, finalUrl) of
// net/curl_transfer.h), empty text when a redirect led elsewhere. Only the host a request was
// meant for may set or replace its cookies (the account host its session): the "Set-Cookie" of
// another host's answer, or of the same host over plain HTTP, is never taken. Pure.
std::string CookiesOfAnswer(std::string_view requestUrl, std::string_view finalUrl,
                            std::string_view headerText);

// Merges `newCookies` into `oldCookies`: spaces are removed from both (and written back to both),
// new items win over old items of the same CookieName, among several old items of one name the
// first wins, items ending in "=deleted" are dropped, identical items are kept once. The result,
// items joined by "; ", is also written into `oldCookies` and returned. Pure apart from the two
// in-out arguments, which belong to the caller.
std::string MergeCookies(std::string& oldCookies, std::string& newCookies);

// The text before the first "=" of a cookie item, trimmed of spaces; the whole item trimmed when
// it has no "=". Pure.
std::string CookieName(std::string_view item);

// `text` split at `separator`, each item kept only the first time it occurs (exact text), joined
// again by `separator`. No item follows a trailing separator; empty text stays empty. Pure.
std::string DistinctItems(std::string_view text, std::string_view separator);

}  // namespace qitong::net

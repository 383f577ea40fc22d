// How a request's URL and header fields are put on the wire through libcurl (pure helpers of
// net/curl_transfer.cpp, public for its tests).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/curl_transfer.h"

namespace qitong::net {

// The URL as sent: a code-936 URL with bytes 0x80 and above is first converted to UTF-8; then
// every byte 0x80 and above, space, control byte (below 0x20, 0x7F) is written "%" and two
// upper-case hexadecimal digits. Everything else stays exactly as given. Pure.
std::string WireUrl(std::string_view url);

// True when the URL starts with "http://" or "https://", ignoring case.
bool IsHttpUrl(std::string_view url);

// The header list handed to libcurl (CURLOPT_HTTPHEADER): fields in order, CR and LF bytes
// dropped from names and values, fields without a name skipped, a later field of a name (ASCII
// case ignored) replacing the earlier one in its place; "Name: value", or "Name;" for an empty
// value (libcurl's way to send "Name:"). Then the entries that keep libcurl from adding headers
// of its own: "Accept:" and "Expect:" unless given, "Content-Type:" unless given when
// `hasBody`, "Proxy-Connection:" when `viaProxy`. Pure.
std::vector<std::string> CurlHeaderList(const std::vector<HeaderField>& fields, bool hasBody,
                                        bool viaProxy);

// True when two header names are equal ignoring ASCII case.
bool SameHeaderName(std::string_view a, std::string_view b);

}  // namespace qitong::net

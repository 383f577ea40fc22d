// Host, port and path of a URL, as the connection step of a request needs them apart.
#pragma once

#include <string>
#include <string_view>

namespace qitong::net {

// The host of `url` in lower case (ASCII letters), with its ":" and port only when `keepPort`.
// The scheme marker is "https://" when the URL starts with it (any case), otherwise "http://"
// (prefixed when the URL holds none); the host runs from the marker to the next "/". Pure.
// "https://Example.com:8443/a" gives "example.com" ("example.com:8443" with keepPort);
// "example.com" gives "example.com".
std::string HostOfUrl(std::string_view url, bool keepPort);

// The port of `url`: the number after the last ":" of HostOfUrl(url, true) (0 when that is not a
// number), otherwise 443 when the URL starts with "https" (any case) and 80 else. Pure.
int PortOfUrl(std::string_view url);

// The path of `url` with its query, starting with "/": the rest of the URL from the first "/"
// after the host, where the host is searched (ignoring case) after the scheme marker, not
// anywhere in the URL; "/" when there is none. "https://Example.com:8443/a/b?x=1" gives
// "/a/b?x=1"; "http://tp/x" gives "/x"; "example.com" gives "/". Pure.
std::string PathOfUrl(std::string_view url);

}  // namespace qitong::net

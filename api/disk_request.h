// The two requests every disk exchange of the account host is made of: a page GET and a
// "/doupload.php" task POST, both with the browser user-agent line and the session cookie.
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

// The one extra header line that the session check, the login and every disk request send.
inline constexpr const char* kBrowserUserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.3497.100 Safari/537.36";

// GET "https://" + account host + `path` with `cookie` as the request's cookie text (sent as it
// is; the answer's cookies are merged into a copy that is then dropped) and the user-agent line.
// Returns the answer converted with Utf8ToGbk; empty text when nothing came back. `status`
// (optional) receives the HTTP status, 0 when the service could not be reached or the answer was
// cut off.
std::string GetAccountPage(std::string_view path, std::string_view cookie, int* status = nullptr);

// POST `body` (a form body starting with "task=") to "https://" + account host +
// "/doupload.php", with `cookie` and the user-agent line; otherwise as GetAccountPage.
std::string PostDiskTask(std::string_view body, std::string_view cookie, int* status = nullptr);

// A form value as every body of this client carries it: UrlEncode with keepUnreserved and
// asUtf8 (letters, digits, "-" and "." kept; every other UTF-8 byte as "%XX"), so that "&", "=",
// "+", "%" and non-ASCII text reach the service unchanged.
std::string FormValue(std::string_view text);

}  // namespace qitong::api

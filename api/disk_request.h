// The one exchange with the account host that the session check, the login and every disk
// request are made of (the browser user-agent line, the session cookie or none), and its two
// disk shapes: a page GET and a "/doupload.php" task POST.
#pragma once

#include <string>
#include <string_view>

#include "api/service_result.h"
#include "net/curl_transfer.h"

namespace qitong::api {

// The one extra header line that the session check, the login and every disk request send.
inline constexpr const char* kBrowserUserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.3497.100 Safari/537.36";

// How one exchange went, besides the text of its answer.
struct Reply {
  // HTTP status; 0 when the service could not be reached or the answer was cut off.
  int Status = 0;
  // Status 0: why, as the transport saw it; kUnknown otherwise.
  NoAnswerReason Reason = NoAnswerReason::kUnknown;
  // Status 0: the host asked, without its port (the text of why nothing came names it).
  std::string Host;
  // An answer came through a redirect to another scheme, host or port: that host and port
  // (whose cookies the session never takes); empty when the account host itself answered.
  std::string AnsweredBy;
};

// The Reply of an exchange with `url` that ended with `status` and `failure` (WebRequest's
// status and failure). Pure.
Reply ReplyOf(std::string_view url, int status, net::TransferError failure);

// `result` with the reason of `reply` (ServiceError::Reason and ReasonText) when it is an error
// that says the service could not be reached; otherwise unchanged.
template <typename T>
Result<T> WithReason(Result<T> result, const Reply& reply) {
  if (result || !result.Error().Unreachable()) return result;
  ServiceError error = result.Error();
  error.Reason = reply.Reason;
  error.ReasonText = NoAnswerText(reply.Reason, reply.Host);
  return error;
}

// The verb of an exchange with the account host (its net/http_method.h method index).
enum class AccountMethod { kGet = 0, kPost = 1 };

// One exchange with "https://" + account host + `path`, with the user-agent line and, for a
// POST, `body` as a form body. `cookie` given: sent as the request's cookie text, and afterwards
// it holds that text merged with the answer's cookies. `cookie` absent: no "Cookie" header goes
// (a login), and `cookieOut` receives exactly the answer's cookies; with `cookie` given,
// `cookieOut` receives the merged text too. Returns the answer converted with Utf8ToGbk; empty
// text when nothing came back. `reply` (optional) receives how the exchange went (its HTTP
// status, 0 when the service could not be reached or the answer was cut off, and why).
std::string ExchangeWithAccountHost(std::string_view path, AccountMethod method,
                                    std::string_view body, std::string* cookie,
                                    std::string* cookieOut, Reply* reply);

// GET "https://" + account host + `path` with `cookie` as the request's cookie text (sent as it
// is; the answer's cookies are merged into a copy that is then dropped) and the user-agent line;
// otherwise as ExchangeWithAccountHost, but the page is read whole: a zero byte in it (which
// would end the converted text there, and every folder listed after it) is read as a space.
std::string GetAccountPage(std::string_view path, std::string_view cookie, Reply* reply = nullptr);

// POST `body` (a form body starting with "task=") to "https://" + account host +
// "/doupload.php", with `cookie` and the user-agent line; otherwise as GetAccountPage.
std::string PostDiskTask(std::string_view body, std::string_view cookie, Reply* reply = nullptr);

// A form value as every body of this client carries it: UrlEncode with keepUnreserved and
// asUtf8 (letters, digits, "-" and "." kept; every other UTF-8 byte as "%XX"), so that "&", "=",
// "+", "%" and non-ASCII text reach the service unchanged.
std::string FormValue(std::string_view text);

}  // namespace qitong::api

// The page GET and the "/doupload.php" task POST of the account host.
#include "api/disk_request.h"

#include <algorithm>

#include "api/service_settings.h"
#include "core/text.h"
#include "net/url_parts.h"
#include "net/web_request.h"

namespace qitong::api {

namespace {

NoAnswerReason ReasonOf(net::TransferError failure) {
  switch (failure) {
    case net::TransferError::kCertificate:
      return NoAnswerReason::kUntrustedCertificate;
    case net::TransferError::kResolve:
      return NoAnswerReason::kUnknownHost;
    case net::TransferError::kConnect:
      return NoAnswerReason::kConnectionRefused;
    case net::TransferError::kTimeout:
      return NoAnswerReason::kTimeout;
    case net::TransferError::kUnsafeRedirect:
      return NoAnswerReason::kUnsafeRedirect;
    default:
      return NoAnswerReason::kUnknown;
  }
}

}  // namespace

Reply ReplyOf(std::string_view url, int status, net::TransferError failure) {
  Reply reply;
  reply.Status = status;
  // With any other status Reason stays kUnknown and Host stays empty, so both mean something only
  // when Status is 0.
  if (status == 0) {
    reply.Reason = ReasonOf(failure);
    reply.Host = net::HostOfUrl(url, false);  // named in the text of why nothing came
  }
  return reply;
}

namespace {

// The answer's bytes as they came, unconverted.
std::string AccountHostBytes(std::string_view path, AccountMethod method, std::string_view body,
                             std::string* cookie, std::string* cookieOut, Reply* reply) {
  const std::string url = AccountUrl(path);
  std::string headers = kBrowserUserAgentLine;
  int answerStatus = 0;
  net::TransferError failure = net::TransferError::kNone;
  std::string answeredFrom;
  std::string bytes = net::WebRequest(
      url, static_cast<int>(method), std::string(body), cookie, cookieOut, &headers, nullptr,
      &answerStatus, false, {}, {}, 0, {}, {}, 1, nullptr, true, &failure, &answeredFrom);
  if (reply != nullptr) {
    *reply = ReplyOf(url, answerStatus, failure);
    if (answerStatus != 0 && !net::SameOrigin(url, answeredFrom)) {
      reply->AnsweredBy = net::HostOfUrl(answeredFrom, true);
    }
  }
  return bytes;
}

}  // namespace

std::string ExchangeWithAccountHost(std::string_view path, AccountMethod method,
                                    std::string_view body, std::string* cookie,
                                    std::string* cookieOut, Reply* reply) {
  return core::Utf8ToGbk(AccountHostBytes(path, method, body, cookie, cookieOut, reply));
}

std::string GetAccountPage(std::string_view path, std::string_view cookie, Reply* reply) {
  std::string copy(cookie);
  std::string bytes = AccountHostBytes(path, AccountMethod::kGet, {}, &copy, nullptr, reply);
  std::replace(bytes.begin(), bytes.end(), '\0', ' ');
  return core::Utf8ToGbk(bytes);
}

std::string PostDiskTask(std::string_view body, std::string_view cookie, Reply* reply) {
  // A copy for the same reason as in GetAccountPage.
  std::string copy(cookie);
  return ExchangeWithAccountHost("/doupload.php", AccountMethod::kPost, body, &copy, nullptr,
                                 reply);
}

// For example, "a=b" becomes "a%3Db" and stays one value. Apply it once to each value, not to a
// finished body, whose own "&" and "=" would be encoded too.
std::string FormValue(std::string_view text) { return core::UrlEncode(text, true, true); }

}  // namespace qitong::api

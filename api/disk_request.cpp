// The page GET and the "/doupload.php" task POST of the account host.
#include "api/disk_request.h"

#include "api/service_settings.h"
#include "core/text.h"
#include "net/url_parts.h"
#include "net/web_request.h"

namespace qitong::api {

namespace {

constexpr int kMethodGet = 0;
constexpr int kMethodPost = 1;

std::string Exchange(const std::string& url, int method, std::string_view body, std::string& cookie,
                     Reply* reply) {
  std::string headers = kBrowserUserAgentLine;
  std::string cookiesOut;
  int answerStatus = 0;
  net::TransferError failure = net::TransferError::kNone;
  const std::string bytes =
      net::WebRequest(url, method, std::string(body), &cookie, &cookiesOut, &headers, nullptr,
                      &answerStatus, false, {}, {}, 0, {}, {}, 1, nullptr, true, &failure);
  if (reply != nullptr) *reply = ReplyOf(url, answerStatus, failure);
  return core::Utf8ToGbk(bytes);
}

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
    default:
      return NoAnswerReason::kUnknown;
  }
}

}  // namespace

Reply ReplyOf(std::string_view url, int status, net::TransferError failure) {
  Reply reply;
  reply.Status = status;
  if (status == 0) {
    reply.Reason = ReasonOf(failure);
    reply.Host = net::HostOfUrl(url, false);  // named in the text of why nothing came
  }
  return reply;
}

std::string GetAccountPage(std::string_view path, std::string_view cookie, Reply* reply) {
  std::string copy(cookie);
  return Exchange(AccountUrl(path), kMethodGet, {}, copy, reply);
}

std::string PostDiskTask(std::string_view body, std::string_view cookie, Reply* reply) {
  std::string copy(cookie);
  return Exchange(AccountUrl("/doupload.php"), kMethodPost, body, copy, reply);
}

std::string FormValue(std::string_view text) { return core::UrlEncode(text, true, true); }

}  // namespace qitong::api

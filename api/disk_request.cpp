// The page GET and the "/doupload.php" task POST of the account host.
#include "api/disk_request.h"

#include "api/service_settings.h"
#include "core/text.h"
#include "net/web_request.h"

namespace qitong::api {

namespace {

constexpr int kMethodGet = 0;
constexpr int kMethodPost = 1;

std::string Exchange(const std::string& url, int method, std::string_view body, std::string& cookie,
                     int* status) {
  std::string headers = kBrowserUserAgentLine;
  std::string cookiesOut;
  int answerStatus = 0;
  const std::string bytes = net::WebRequest(url, method, std::string(body), &cookie, &cookiesOut,
                                            &headers, nullptr, &answerStatus);
  if (status != nullptr) *status = answerStatus;
  return core::Utf8ToGbk(bytes);
}

}  // namespace

std::string GetAccountPage(std::string_view path, std::string_view cookie, int* status) {
  std::string copy(cookie);
  return Exchange(AccountUrl(path), kMethodGet, {}, copy, status);
}

std::string PostDiskTask(std::string_view body, std::string_view cookie, int* status) {
  std::string copy(cookie);
  return Exchange(AccountUrl("/doupload.php"), kMethodPost, body, copy, status);
}

std::string FormValue(std::string_view text) { return core::UrlEncode(text, true, true); }

}  // namespace qitong::api

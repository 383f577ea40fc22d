// The direct-link resolver: share page, download frame, script request, redirect probe.
#include "share/direct_link.h"

#include "api/disk_request.h"
#include "api/service_settings.h"
#include "core/json_object.h"
#include "core/text.h"
#include "net/curl_transfer.h"
#include "net/inet_request.h"
#include "net/web_request.h"
#include "share/html_text.h"

namespace qitong::share {

using core::literals::operator""_gbk;

namespace {

constexpr int kMethodGet = 0;
constexpr int kMethodPost = 1;

// The probe's timeouts: resolve 5 s and connect 5 s together bound the set-up; once connected,
// the longer of send (10 s) and receive (5 s) bounds a stall.
constexpr int kProbeConnectTimeoutMs = 5000 + 5000;
constexpr int kProbeStallTimeoutMs = 10000;

// A form value as every form body of the client carries it, so that "&", "=", "+", "%" and
// non-ASCII text reach the service as they were.
std::string FormValue(std::string_view text) { return core::UrlEncode(text, true, true); }

// A script path read from a page is appended to the share base. Only a path starting with "/"
// keeps the request on the share host ("@other.host/x" or ".other.host/x" would not).
bool IsSharePath(const std::string& path) { return !path.empty() && path.front() == '/'; }

// How one request of a walk went, as far as the walk cares: answered (any status), or not and
// why. The walk's texts never depend on the status of an answer.
api::Reply ReplyOfRequest(const std::string& url, net::TransferError failure) {
  return api::ReplyOf(url, failure == net::TransferError::kNone ? 200 : 0, failure);
}

bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string NoSecondLinkText() { return "获取失败：获取二级跳转链接为空！"_gbk; }

std::string NoThirdLinkText() { return "获取失败：获取三级跳转链接为空！"_gbk + "\r\n"; }

bool IsWebAddress(const std::string& url) {
  if (StartsWithIgnoringCase(url, "https://")) return url.size() > 8;
  if (StartsWithIgnoringCase(url, "http://")) return url.size() > 7;
  return false;
}

namespace {

// The walk of ResolveDirectLink; `noAnswer` is set when a page of the chain came back empty,
// `last` to how the last request of the walk went.
std::string WalkShareChain(const std::string& shareUrl, const std::string& password,
                           std::string& fileName, std::string& fileSize, std::string& errorText,
                           bool& noAnswer, api::Reply& last) {
  net::TransferError failure = net::TransferError::kNone;
  core::JsonObject answer;
  std::string headers = kShareUserAgentLine;
  const std::string shareBase = api::ShareBase();
  // An empty cookie text: no cookie is sent, and none is stored by the transport.
  std::string noCookies;

  const std::string page =
      core::Utf8ToGbk(net::InetRequest(shareUrl, kMethodGet, {}, &noCookies, nullptr, &headers,
                                       nullptr, false, nullptr, {}, true, &failure));
  noAnswer = page.empty();
  last = ReplyOfRequest(shareUrl, failure);
  const std::string frame = core::TextBetween(page, "src=\"/fn", "\"");

  std::string scriptPath;
  std::string form;
  if (!frame.empty()) {
    // The title is HTML text: "&amp;" in it stands for the "&" of the name.
    fileName = DecodeHtmlText(
        core::ReplaceText(core::TextBetween(page, "<title>", "</title>"), " - 栖桐云"_gbk, ""));
    fileSize = core::TextBetween(page, "文件大小：</span>"_gbk, "<br>");
    // The header text now carries the first request's "Referer" (the share link), which this
    // request and the script request send again.
    const std::string frameUrl = shareBase + "/fn" + frame;
    const std::string framePage = core::Utf8ToGbk(
        net::WebRequest(frameUrl, kMethodGet, {}, nullptr, nullptr, &headers, nullptr, nullptr,
                        false, {}, {}, 0, {}, {}, 1, nullptr, true, &failure));
    scriptPath = core::TextBetween(framePage, "url : '", "'");
    noAnswer = framePage.empty();
    last = ReplyOfRequest(frameUrl, failure);
    if (!IsSharePath(scriptPath)) {
      errorText = NoSecondLinkText();
      return {};
    }
    form = "action=" + FormValue(core::TextBetween(framePage, "'action':'", "'")) +
           "&sign=" + FormValue(core::TextBetween(framePage, "'sign':'", "'")) +
           "&p=" + FormValue(password);
  } else {
    // A password-protected file: the share page carries the script request itself, its form
    // ending where the password goes.
    fileSize = core::TextBetween(page, "大小："_gbk, "<");
    form = core::TextBetween(page, "data : '", "'") + FormValue(password);
    scriptPath = core::TextBetween(page, "url : '", "'");
    if (!IsSharePath(scriptPath)) {
      errorText = NoSecondLinkText();
      return {};
    }
  }

  // The script answer is taken as it comes (no UTF-8 conversion): the service writes it with
  // escapes, and it is read as data only, never run.
  const std::string scriptUrl = shareBase + scriptPath;
  const std::string script =
      net::WebRequest(scriptUrl, kMethodPost, form, nullptr, nullptr, &headers, nullptr, nullptr,
                      false, {}, {}, 0, {}, {}, 1, nullptr, true, &failure);
  noAnswer = script.empty();
  last = ReplyOfRequest(scriptUrl, failure);
  answer.Parse(script);
  const std::string status = answer.GetText("zt");
  const std::string info = answer.GetText("inf");
  if (fileName.empty()) fileName = info;
  if (status != "1") {
    errorText = NoThirdLinkText() + info;
    return {};
  }

  const std::string probe = answer.GetText("dom") + "/file/" + answer.GetText("url");
  if (!IsWebAddress(probe)) return {};
  std::string location = FetchRedirectLocation(probe);
  // A "Location" that is no web address (file:, a relative path, anything else) is no link.
  if (!IsWebAddress(location)) return {};
  return location;
}

}  // namespace

std::string ResolveDirectLink(const std::string& shareUrl, const std::string& password,
                              std::string& fileName, std::string& fileSize, std::string& errorText,
                              bool* noAnswer, api::Reply* last) {
  bool silent = false;
  api::Reply scratch;
  api::Reply& lastRef = last != nullptr ? *last : scratch;
  const std::string address =
      WalkShareChain(shareUrl, password, fileName, fileSize, errorText, silent, lastRef);
  if (noAnswer != nullptr) *noAnswer = address.empty() && silent;
  return address;
}

std::string UnreachableText(bool noAnswer, const api::Reply& last) {
  if (!noAnswer || last.Status != 0) return {};
  return api::NoAnswerText(last.Reason, last.Host);
}

api::Result<DirectLink> ResolveShareLink(const std::string& shareUrl, const std::string& password) {
  DirectLink link;
  std::string errorText;
  bool noAnswer = false;
  api::Reply last;
  link.Address =
      WalkShareChain(shareUrl, password, link.FileName, link.FileSize, errorText, noAnswer, last);
  if (!link.Address.empty()) return link;
  return ResolveFailure(errorText, noAnswer, &last);
}

api::ServiceError ResolveFailure(const std::string& errorText, bool noAnswer,
                                 const api::Reply* last) {
  api::ServiceError error{
      noAnswer ? api::ServiceErrorKind::kNoAnswer : api::ServiceErrorKind::kRefused,
      errorText,
      {},
      0};
  if (last != nullptr) {
    error.ReasonText = UnreachableText(noAnswer, *last);
    if (!error.ReasonText.empty()) error.Reason = last->Reason;
  }
  return error;
}

std::string ResolveDirectLink(const std::string& shareUrl, const std::string& password) {
  std::string fileName, fileSize, errorText;
  return ResolveDirectLink(shareUrl, password, fileName, fileSize, errorText);
}

std::string FetchRedirectLocation(const std::string& url) {
  net::TransferRequest request;
  request.url = url;
  request.verb = "GET";
  request.headers = {
      {"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"},
      {"Accept-Language", "zh-cn"},
      {"Connection", "Keep-Alive"},
      {"Accept",
       "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
       "application/x-silverlight, */*"},
  };
  request.followRedirects = false;
  request.connectTimeoutMs = kProbeConnectTimeoutMs;
  request.stallTimeoutMs = kProbeStallTimeoutMs;
  request.headersOnly = true;
  const net::TransferResult result = net::PerformTransfer(request);
  return result.head.Header("Location").value_or(std::string());
}

}  // namespace qitong::share

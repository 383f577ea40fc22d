// The direct-link resolver: from a file's share link (and password) through the share page,
// its download frame, the script request and the redirect probe to the direct address.
#pragma once

#include <string>

#include "api/disk_request.h"
#include "api/service_result.h"

namespace qitong::share {

// The one header line that every request to the share host starts from.
inline constexpr const char* kShareUserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/69.0.3497.100 Safari/537.36";

// Failure texts of a resolution (code page 936, as the user sees them).
// The share page has neither download frame nor script path, or the frame page has no script
// path (also when a page could not be fetched).
std::string NoSecondLinkText();  // "获取失败：获取二级跳转链接为空！"
// The script request was refused; followed by the service's reason.
std::string NoThirdLinkText();  // "获取失败：获取三级跳转链接为空！\r\n"

// Walks the share chain of one file and returns its direct download address (an http or https
// address), or empty text when it fails. Texts are code page 936.
//
// - `shareUrl` is fetched first; every later request goes to "https://" + the share host
//   setting, whatever host `shareUrl` names. No cookie is sent or kept.
// - `password` is sent with the script request (percent-encoded like every form value).
// - `fileName` (in-out): set from the page title when the page has a download frame; when it is
//   still empty once the script answer arrives, set to the answer's "inf", also on failure.
//   It is the service's text: never use it as a path without making it safe.
// - `fileSize` (out): the size text exactly as the page writes it; empty when the page has none.
// - `errorText` (out): written only when the resolution stops at NoSecondLinkText() or at
//   NoThirdLinkText() + the service's reason; untouched on success and when only the last hop
//   (the probe) fails.
//
// Three or four blocking requests in sequence. Any thread; keeps no state. The calling thread's
// abort token (net/abort_token.h) ends a request early; the resolution then fails as that
// request failing would make it fail.
// `noAnswer` (optional) tells whether the share page, the frame page or the script request got
// no answer at all (an empty body), the sign of a service that cannot be reached.
// `last` (optional) receives how the walk's last request went (api/disk_request.h): Status 0 with
// the reason when it got no answer at all (UnreachableText and ResolveFailure read it).
std::string ResolveDirectLink(const std::string& shareUrl, const std::string& password,
                              std::string& fileName, std::string& fileSize, std::string& errorText,
                              bool* noAnswer = nullptr, api::Reply* last = nullptr);

// The text that says why a share-host walk that ended with no answer (`noAnswer`) could not
// reach the host, from the last request's Reply (api/disk_request.h): api::NoAnswerText of its
// reason when that request got no answer at all (Status 0); empty when an answer came (an empty
// page of status 200 is an answer). Pure.
std::string UnreachableText(bool noAnswer, const api::Reply& last);

// A resolved share link.
struct DirectLink {
  std::string Address;   // the direct download address (an http or https address)
  std::string FileName;  // as ResolveDirectLink's `fileName` (may be empty)
  std::string FileSize;  // as ResolveDirectLink's `fileSize` (may be empty)
};

// The same walk, as a result: the link, or an error that says why there is none: kNoAnswer when
// the share page, the frame page or the script request got no answer at all (an empty body),
// with Reason and ReasonText when the host could not be reached (see ResolveFailure); kRefused
// otherwise, with ResolveDirectLink's `errorText` as Message (empty when only the probe failed).
api::Result<DirectLink> ResolveShareLink(const std::string& shareUrl, const std::string& password);

// Why a share link gave no address, from the walk's `errorText` and `noAnswer`: kNoAnswer when
// a page of the chain got no answer, otherwise kRefused with `errorText` as Message. When `last`
// (the Reply of the walk's last request, if given) got no answer at all, Reason and ReasonText say
// why, as for the account host's requests (api::NoAnswerText).
api::ServiceError ResolveFailure(const std::string& errorText, bool noAnswer,
                                 const api::Reply* last = nullptr);

// The same, for callers that want only the address.
std::string ResolveDirectLink(const std::string& shareUrl, const std::string& password = {});

// The "Location" header of the answer to a "GET" of `url`, which is not followed. Sends exactly
// these header lines, in this order (besides "Host"): "User-Agent: Mozilla/4.0 (compatible; MSIE
// 6.0; Windows NT 5.1; SV1)", "Accept-Language: zh-cn", "Connection: Keep-Alive", "Accept:
// image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash,
// application/x-silverlight, */*". Resolve 5 s, connect 5 s, send 10 s, receive 5 s. The body is
// never read. Returns the header's value as it came, or empty text when there is none or the
// request fails. Any thread; watches the calling thread's abort token.
std::string FetchRedirectLocation(const std::string& url);

// True when `url` starts with "http://" or "https://" (letter case ignored) followed by at least
// one more character: the only addresses the resolver hands out or probes. Pure.
bool IsWebAddress(const std::string& url);

}  // namespace qitong::share

// What the emulator's request handlers share: the state, the hosts, the per-run secret.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/disk_state.h"
#include "devserver/emulator.h"
#include "devserver/http_server.h"
#include "devserver/text_util.h"

namespace qitong::devserver {

inline constexpr std::string_view kSessionCookie = "PHPSESSID";
inline constexpr std::string_view kUidCookie = "ylogin";
inline constexpr std::string_view kBrandSuffix = " - 栖桐云";
inline constexpr int kDiskPageSize = 18;

struct Service {
  Options options;
  DiskState state;
  std::string accountHost, shareHost, downloadHost;  // "127.0.0.1:PORT"
  std::string secret;                                // random per run; signs links

  std::mutex uploadsMutex;
  std::vector<ReceivedUpload> uploads;

  std::string ShareBase() const { return "https://" + shareHost; }
  std::string DownloadBase() const { return "https://" + downloadHost; }
  // A short signature of `what` under this run's secret (24 hex digits).
  std::string Sign(std::string_view what) const;
  // The account of the request's session cookie, or empty. Caller holds state.mutex.
  std::string SessionAccount(const RecordedRequest& request);
  // A new session for `account`: the token. Caller holds state.mutex.
  std::string NewSession(const std::string& account);
  // Direct address of a file on the download server.
  std::string DirectUrl(const File& file) const;
};

// The live files of `owner` in a folder, in the service's listing order: newest (largest id) first.
// Caller holds state.mutex.
const std::vector<const File*>& FilesInListingOrder(DiskState& state, std::string_view folderId,
                                                    std::string_view owner);

// The value of cookie `name` in the request's Cookie header(s), or empty.
std::string CookieValue(const RecordedRequest& request, std::string_view name);
// The request's form fields: the body for a POST, else the query.
FormFields RequestForm(const RecordedRequest& request);

HttpResponse HtmlResponse(int status, std::string body);
HttpResponse JsonResponse(const nlohmann::ordered_json& value);
HttpResponse TextResponse(int status, std::string body);
HttpResponse RedirectResponse(int status, std::string location);
// The small HTML page of an error status.
HttpResponse ErrorPage(int status);
// A complete HTML page in the service's frame (UTF-8).
std::string HtmlPage(std::string_view title, std::string_view bodyHtml);

// The bytes of a file (stored or generated), as a streamed answer honouring one "Range" unless
// `ignoreRange`; a non-zero `rangeStartShift` moves the start of an answered range by that many
// bytes (clamped to the file). `withDisposition` adds Content-Disposition with the file name.
HttpResponse FileResponse(const RecordedRequest& request, const File& file, bool ignoreRange,
                          bool withDisposition, int64_t rangeStartShift = 0);

// Host handlers. Each returns the answer; none throws.
// `growFolders` > 0: every folder page first makes that many new subfolders of its folder (a
// service that gives new folder ids without end; Fault::growFolders).
HttpResponse HandleAccountHost(Service& service, const RecordedRequest& request,
                               int growFolders = 0);
HttpResponse HandleDoUpload(Service& service, const RecordedRequest& request);
HttpResponse HandleFileUpload(Service& service, const RecordedRequest& request);
HttpResponse HandleShareHost(Service& service, const RecordedRequest& request);
HttpResponse HandleDownloadHost(Service& service, const RecordedRequest& request, bool ignoreRange,
                                int64_t rangeStartShift = 0);
// The "/test/" endpoints; false when the path is none of them.
bool HandleTestEndpoint(const RecordedRequest& request, ServerControl& control,
                        HttpResponse& response);

}  // namespace qitong::devserver

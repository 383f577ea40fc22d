// UploadFile: one local file sent into a folder of the account as a multipart/form-data POST to
// the account host's "/fileup.php".
#include "transfer/upload_file.h"

#include <cstdio>
#include <memory>

#include "api/service_settings.h"
#include "core/app_state.h"
#include "core/text.h"
#include "net/inet_request.h"
#include "platform/file_system.h"
#include "transfer/file_times.h"
#include "transfer/upload_form.h"

namespace qitong::transfer {

std::string UploadFile(const std::string& path, const std::string& folderId,
                       const std::string& cookie) {
  std::string cookieText = cookie.empty() ? core::App().SessionCookie : cookie;
  const std::string name = AdjustedUploadName(path);
  const std::int64_t size = platform::FileSize(path);
  if (size < 0) return {};
  std::optional<std::tm> written = FileWriteTime(path);
  if (!written) return {};
  const UploadForm form = BuildUploadForm(name, folderId, size, BrowserDateText(*written));

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFile(path, "rb"),
                                                       &std::fclose);
  if (!file) return {};
  std::string bodyBytes = form.head;
  bodyBytes.resize(form.head.size() + static_cast<std::size_t>(size));
  if (size > 0 && std::fread(bodyBytes.data() + form.head.size(), 1, static_cast<std::size_t>(size),
                             file.get()) != static_cast<std::size_t>(size)) {
    return {};
  }
  bodyBytes += form.tail;

  std::string headers = UploadHeaderText();
  std::string answer = net::InetRequest(api::AccountUrl("/fileup.php"), 1, std::string(),
                                        &cookieText, nullptr, &headers, nullptr, false, &bodyBytes);
  return core::Utf8ToGbk(answer);
}

}  // namespace qitong::transfer

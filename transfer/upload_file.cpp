// UploadFile: one local file sent into a folder of the account as a multipart/form-data POST to
// the account host's "/fileup.php".
#include "transfer/upload_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "api/disk_request.h"
#include "api/service_result.h"
#include "api/service_settings.h"
#include "core/text.h"
#include "net/inet_request.h"
#include "platform/file_system.h"
#include "transfer/file_times.h"
#include "transfer/upload_form.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

std::string UnreadableFileText(int error) {
  if (error == EACCES || error == EPERM) return "无法读取文件（没有读取权限）"_gbk;
  return "无法读取文件（"_gbk + core::Utf8ToGbk(std::strerror(error)) + "）"_gbk;
}

std::string UploadFile(const std::string& path, const std::string& folderId,
                       const std::string& cookie, const UploadProgressFunction& progress,
                       std::string* whyNoAnswer) {
  std::string scratchWhy;
  std::string& why = whyNoAnswer != nullptr ? *whyNoAnswer : scratchWhy;
  why.clear();
  std::string cookieText = cookie;
  const std::string name = AdjustedUploadName(path);
  const std::int64_t size = platform::FileSize(path);
  if (size < 0) {
    why = UnreadableFileText(ENOENT);
    return {};
  }
  std::optional<std::tm> written = FileWriteTime(path);
  if (!written) {
    why = UnreadableFileText(errno);
    return {};
  }
  const UploadForm form = BuildUploadForm(name, folderId, size, BrowserDateText(*written));

  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFile(path, "rb"),
                                                       &std::fclose);
  if (!file) {
    why = UnreadableFileText(errno != 0 ? errno : EIO);
    return {};
  }

  // The body goes out in three pieces: the filled template, the file's bytes read as they are
  // sent, the closing delimiter. Exactly `size` bytes of the file are sent; a file that shrank
  // meanwhile ends the request (its size field would no longer be true).
  const std::int64_t bodySize = static_cast<std::int64_t>(form.head.size()) + size +
                                static_cast<std::int64_t>(form.tail.size());
  std::int64_t position = 0;
  auto source = [&](char* buffer, std::size_t capacity) -> std::size_t {
    std::size_t given = 0;
    while (given < capacity && position < bodySize) {
      const std::int64_t headEnd = static_cast<std::int64_t>(form.head.size());
      const std::int64_t fileEnd = headEnd + size;
      std::size_t room = capacity - given;
      std::size_t n = 0;
      if (position < headEnd) {
        n = std::min<std::size_t>(room, static_cast<std::size_t>(headEnd - position));
        std::memcpy(buffer + given, form.head.data() + position, n);
      } else if (position < fileEnd) {
        n = std::min<std::size_t>(room, static_cast<std::size_t>(fileEnd - position));
        n = std::fread(buffer + given, 1, n, file.get());
        if (n == 0) return 0;  // read error or the file shrank
      } else {
        n = std::min<std::size_t>(room, static_cast<std::size_t>(bodySize - position));
        std::memcpy(buffer + given, form.tail.data() + (position - fileEnd), n);
      }
      given += n;
      position += static_cast<std::int64_t>(n);
    }
    if (progress && given > 0) {
      const std::int64_t headEnd = static_cast<std::int64_t>(form.head.size());
      progress(std::clamp<std::int64_t>(position - headEnd, 0, size), size);
    }
    return given;
  };

  std::string headers = UploadHeaderText();
  const std::string url = api::AccountUrl("/fileup.php");
  std::string responseHeaders;
  net::TransferError failure = net::TransferError::kNone;
  std::string answer =
      net::InetRequestStreamed(url, 1, source, bodySize, &cookieText, nullptr, &headers,
                               &responseHeaders, false, {}, true, &failure);
  if (answer.empty() && failure != net::TransferError::kNone &&
      failure != net::TransferError::kAborted) {
    const api::Reply reply = api::ReplyOf(url, 0, failure);
    why = api::NoAnswerText(reply.Reason, reply.Host);
  }
  return core::Utf8ToGbk(answer);
}

}  // namespace qitong::transfer

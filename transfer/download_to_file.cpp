// DownloadToFile: one file fetched from its direct address into a local file, resuming a
// partial file with an open-ended byte range.
#include "transfer/download_to_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "core/text.h"
#include "net/curl_transfer.h"
#include "net/headers.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "transfer/content_range.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

std::string ResultInternetError() { return "Internet连接错误!"_gbk; }
std::string ResultCannotOpenUrl() { return "不能打开该URL!"_gbk; }
std::string ResultCannotOpenFile() { return "不能打开本地的文件!"_gbk; }
std::string ResultReadError() { return "读文件出错!"_gbk; }
std::string ResultWriteError() { return "写文件出错!"_gbk; }
std::string ResultBadRange() { return "续传位置不符!"_gbk; }
std::string ResultHttpStatus(int status) {
  return "服务器返回错误("_gbk + std::to_string(status) + ")!";
}

namespace {

// What onHead decided, for the result mapping after Perform.
enum class HeadVerdict { kNone, kWrite, kComplete, kFailed, kRestart };

}  // namespace

std::string DownloadHeaderText(std::int64_t offset, bool resume, const std::string& validator) {
  std::string text =
      "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: identity\r\n"
      "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";
  if (resume) {
    text += "\r\nRange:bytes=" + std::to_string(offset) + "-";
    if (!validator.empty()) text += "\r\nIf-Range: " + validator;
  }
  return text;
}

bool StreamTarget::Adopt(std::FILE* file, std::int64_t keep) {
  file_ = file;
  // Right after opening, before any other use of the stream, as setvbuf requires.
  constexpr std::size_t kWriteBufferBytes = 1024 * 1024;
  buffer_.reset(new char[kWriteBufferBytes]);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kWriteBufferBytes);
  if (keep > 0 && fseeko(file_, keep, SEEK_SET) != 0) {
    Close();
    return false;
  }
  return true;
}

bool StreamTarget::Write(std::string_view bytes) {
  return file_ != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool StreamTarget::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  buffer_.reset();  // only once the stream that used it is closed
  return ok;
}

OpenResult PathTarget::Open(std::int64_t keep) {
  if (keep > 0) {
    std::FILE* file = platform::OpenFile(path_, "r+b");
    if (file == nullptr) {
      return platform::FileExists(path_) ? OpenResult::kFailed : OpenResult::kNotThePartialFile;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || info.st_size != keep) {
      std::fclose(file);
      return OpenResult::kNotThePartialFile;
    }
    return Adopt(file, keep) ? OpenResult::kOpened : OpenResult::kFailed;
  }
  std::FILE* file = platform::OpenFile(path_, "wb");
  if (file == nullptr) return OpenResult::kFailed;
  return Adopt(file, 0) ? OpenResult::kOpened : OpenResult::kFailed;
}

std::int64_t PathTarget::Size() const { return platform::FileSize(path_); }

namespace {

// One exchange of DownloadToFile. `restartFromZero` is set when the partial file turned out not
// to be the `offset` bytes the range continues; nothing was written then.
std::string DownloadAttempt(const std::string& url, DownloadTarget& sink,
                            const ProgressFunction& progress, std::int64_t offset, bool resume,
                            const DownloadOptions& options, bool& restartFromZero) {
  restartFromZero = false;
  if (offset < 0) offset = 0;
  if (!resume) offset = 0;
  const bool ranged = resume;

  net::TransferRequest request;
  request.url = url;
  // File servers of other sites may serve plain HTTP (docs/transport.md).
  request.mayLeaveHttps = true;
  const std::string validator = ranged ? sink.Validator() : std::string();
  for (const std::string& line :
       net::SplitHeaderLines(DownloadHeaderText(offset, ranged, validator))) {
    request.headers.push_back({net::HeaderName(line), net::HeaderValue(line)});
  }
  request.followRedirects = true;
  request.connectTimeoutMs = options.connectTimeoutMs;
  request.stallTimeoutMs = options.stallTimeoutMs;
  request.abort = options.abort;

  HeadVerdict verdict = HeadVerdict::kNone;
  std::string failure;
  std::int64_t start = offset;  // bytes of the file kept before this transfer's bytes
  std::int64_t total = 0;
  std::int64_t received = 0;
  std::int64_t expectedBody = -1;
  std::int64_t rangeTotal = -1;  // the file's size as a 206 names it; -1 when unknown
  bool stoppedByUser = false;
  std::int64_t t0 = 0;

  auto keepGoing = [&] { return !options.keepGoing || options.keepGoing(); };

  request.onHead = [&](const net::ResponseHead& head) {
    const int status = head.status;
    std::optional<std::string> rangeHeader = head.Header("Content-Range");
    ContentRange range = rangeHeader ? ParseContentRange(*rangeHeader) : ContentRange{};
    if (status == 416 && ranged && range.valid && range.total == offset) {
      // Complete only when the file on disk is the whole file the server names.
      verdict = sink.Size() == offset ? HeadVerdict::kComplete : HeadVerdict::kRestart;
      return false;
    }
    if (status < 200 || status >= 300) {
      failure = ResultHttpStatus(status);
      verdict = HeadVerdict::kFailed;
      return false;
    }
    if (status == 206) {
      // Only the range that was asked for may be appended; anything else would corrupt the file.
      std::int64_t wanted = ranged ? offset : 0;
      if (!range.valid || range.first != wanted) {
        failure = ResultBadRange();
        verdict = HeadVerdict::kFailed;
        return false;
      }
      start = wanted;
      rangeTotal = range.total;
    } else {
      start = 0;  // the whole file comes (a range that was ignored restarts the file)
    }
    expectedBody = head.contentLength;
    total = head.contentLength > 0 ? head.contentLength + start : 0;
    const std::string room = sink.CheckRoom(rangeTotal >= 0 ? rangeTotal : total, start);
    if (!room.empty()) {
      failure = room;
      verdict = HeadVerdict::kFailed;
      return false;
    }
    const OpenResult opened = sink.Open(start);
    if (opened == OpenResult::kNotThePartialFile) {
      verdict = HeadVerdict::kRestart;
      return false;
    }
    if (opened != OpenResult::kOpened) {
      failure = ResultCannotOpenFile();
      verdict = HeadVerdict::kFailed;
      return false;
    }
    verdict = HeadVerdict::kWrite;
    sink.Describe(rangeTotal >= 0 ? rangeTotal : total, head.Header("ETag").value_or(""),
                  head.Header("Last-Modified").value_or(""));
    received = start;
    t0 = platform::TickCount();
    return true;
  };

  request.onBody = [&](std::string_view bytes) {
    if (!sink.Write(bytes)) {
      failure = ResultWriteError();
      return false;
    }
    received += static_cast<std::int64_t>(bytes.size());
    std::int64_t elapsed = platform::TickCount() - t0;
    if (elapsed == 0) elapsed = 10;
    if (progress) progress(total, received, elapsed, received - start);
    if (!keepGoing()) {
      stoppedByUser = true;
      return false;
    }
    return true;
  };

  net::CurlTransfer transfer;
  net::TransferResult result = transfer.Perform(request);
  bool closed = sink.Close();
  if (options.detail != nullptr) {
    *options.detail = std::string(net::TransferErrorName(result.error));
    if (!result.errorText.empty()) *options.detail += ": " + result.errorText;
  }

  if (verdict == HeadVerdict::kRestart) {
    restartFromZero = true;
    return {};
  }
  if (verdict == HeadVerdict::kComplete) {
    if (progress) progress(offset, offset, 10, 0);
    return "ok";
  }
  if (verdict == HeadVerdict::kFailed) return failure;
  if (verdict == HeadVerdict::kNone) {
    if (result.error == net::TransferError::kAborted && !keepGoing()) return "ok";
    if (result.error == net::TransferError::kOther) return ResultInternetError();
    return ResultCannotOpenUrl();
  }
  // The body was being written.
  if (!failure.empty()) return failure;
  if (stoppedByUser) return "ok";
  if (result.error == net::TransferError::kAborted && !keepGoing()) return "ok";
  if (!result.Ok()) return ResultReadError();
  if (!closed) return ResultWriteError();
  if (expectedBody >= 0 && received - start != expectedBody) return ResultReadError();
  // An open-ended range runs to the end of the file: a 206 that stops short of the size its
  // Content-Range names (a Content-Length smaller than the range, a server that sends only a
  // piece) leaves an incomplete file, kept for the next resume, never one counted as done.
  if (rangeTotal >= 0 && received != rangeTotal) return ResultReadError();
  if (total <= 0 && progress) {
    // The size was not announced: report the final size so that the last refresh shows it.
    std::int64_t elapsed = platform::TickCount() - t0;
    progress(received, received, elapsed == 0 ? 10 : elapsed, received - start);
  }
  return "ok";
}

}  // namespace

std::string DownloadToFile(const std::string& url, DownloadTarget& target,
                           const ProgressFunction& progress, std::int64_t offset, bool resume,
                           const DownloadOptions& options) {
  bool restartFromZero = false;
  std::string result =
      DownloadAttempt(url, target, progress, offset, resume, options, restartFromZero);
  // The partial file changed under the download (removed, cut or grown by someone else): its
  // bytes are no longer the start of the file, so the whole file is fetched again.
  if (restartFromZero) {
    result = DownloadAttempt(url, target, progress, 0, false, options, restartFromZero);
    // Still not the file it was: the partial file is no longer this download's (replaced by
    // another file), which stays as it is.
    if (restartFromZero) result = ResultCannotOpenFile();
  }
  return result;
}

std::string DownloadToFile(const std::string& url, const std::string& path,
                           const ProgressFunction& progress, std::int64_t offset, bool resume,
                           const DownloadOptions& options) {
  PathTarget target(path);
  return DownloadToFile(url, target, progress, offset, resume, options);
}

}  // namespace qitong::transfer

// DownloadToFile: one file fetched from its direct address into a local file, resuming a
// partial file with an open-ended byte range.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qitong::net {
class AbortToken;
}

namespace qitong::transfer {

// Result texts (code page 936): "ok" on success or when stopped, else one of these.
// "Internet连接错误!": the transport could not be set up.
std::string ResultInternetError();
// "不能打开该URL!": no answer (bad address, refused, TLS, time-out before the answer).
std::string ResultCannotOpenUrl();
// "不能打开本地的文件!": the local file cannot be opened.
std::string ResultCannotOpenFile();
// "读文件出错!": the connection failed, stalled or ended short of the announced length.
std::string ResultReadError();
// "写文件出错!": the local file cannot be written.
std::string ResultWriteError();
// "续传位置不符!": a ranged answer that starts elsewhere than asked.
std::string ResultBadRange();
// "服务器返回错误(" + status + ")!": an answer of status 400 or above (or another answer that
// carries no file: 1xx, 3xx without a location).
std::string ResultHttpStatus(int status);

// progress(total, received, elapsedMs, transferBytes): total 0 while the server announced no
// size; received counts the bytes on disk (the offset included); transferBytes those of this
// transfer. Called on the downloading thread after every chunk written.
using ProgressFunction = std::function<void(std::int64_t total, std::int64_t received,
                                            std::int64_t elapsedMs, std::int64_t transferBytes)>;

struct DownloadOptions {
  int connectTimeoutMs = 30000;  // name resolution, TCP and TLS together
  int stallTimeoutMs = 30000;    // longest time without a byte once connected
  // Polled after every chunk; false stops the transfer (result "ok", the partial file kept).
  std::function<bool()> keepGoing;
  // Pulled from another thread to end the transfer at once, even while the server sends
  // nothing (result "ok" when keepGoing() is false by then, else the failure of the moment).
  const net::AbortToken* abort = nullptr;
  // Where a richer reason of a failure goes (English, for logs and the command line).
  std::string* detail = nullptr;
};

// The request header text: "Accept: */*", "Accept-Language: zh-cn", "Accept-Encoding: identity",
// the agent line, and with `resume` "Range:bytes=" + offset + "-" (open-ended) and, when the
// server named a validator for the partial file, "If-Range: " + validator, joined by CR LF.
// Identity encoding is asked for because the bytes are stored as they come and byte offsets
// must stay those of the file.
std::string DownloadHeaderText(std::int64_t offset, bool resume,
                               const std::string& validator = std::string());

// How a target took the request to open it.
enum class OpenResult {
  kOpened,
  kFailed,             // the file cannot be opened or created
  kNotThePartialFile,  // continuing: the file is no longer the `keep` bytes the range continues
  kNoRoom,             // the disk (or the process's file-size limit) has no room for the file
};

// Where DownloadToFile writes: a plain path, or a download's own partial file (partial_file.h).
// Used on the downloading thread only.
class DownloadTarget {
 public:
  virtual ~DownloadTarget() = default;
  // Opens so that writing continues after the first `keep` bytes (0: from the start, the file
  // emptied). Continuing needs the file to hold exactly `keep` bytes now.
  virtual OpenResult Open(std::int64_t keep) = 0;
  virtual bool Write(std::string_view bytes) = 0;
  // Writes out what is buffered and closes; false when that failed.
  virtual bool Close() = 0;
  // The bytes in the file now; -1 when there is no file.
  virtual std::int64_t Size() const = 0;
  // The validator (ETag or Last-Modified) to send with If-Range when resuming; empty for none.
  virtual std::string Validator() const { return {}; }
  // The answer that is about to be written: the file's whole size (0 when not announced) and
  // the validators the server gave (empty when none). Called after a successful Open.
  virtual void Describe(std::int64_t, const std::string&, const std::string&) {}
  // Whether the disk has room for a file of `total` bytes of which the first `keep` are kept:
  // empty text when it has (or cannot tell), else the failure text to report. Asked before the
  // target is opened for an answer that announces its size.
  virtual std::string CheckRoom(std::int64_t /*total*/, std::int64_t /*keep*/) { return {}; }
};

// Fetches `url` (redirects followed) into `path` (code page 936).
// With `resume` a range from `offset` is asked for: a 206 whose range starts at
// `offset` is appended after the first `offset` bytes of the file; a 200 (range ignored) rewrites
// the file from its start; a 416 whose "Content-Range: bytes */N" has N == offset means the file
// is complete ("ok", nothing written). Without `resume` the file is rewritten from its start.
// A partial file is continued only while it holds exactly `offset` bytes: when it has vanished,
// shrunk or grown by the time the answer arrives (or a 416 names a size the file no longer has),
// the whole file is fetched again from its start, never padded with zeros or stitched together.
// The file is opened only once a usable answer has arrived, so a failed request never touches it.
// An answer of status 400 or above, a range starting elsewhere, a dropped or stalled connection,
// a body shorter than announced and a 206 that ends short of the size its Content-Range names
// are failures; the partial file stays. Blocks the calling
// thread; 64-bit sizes throughout.
std::string DownloadToFile(const std::string& url, const std::string& path,
                           const ProgressFunction& progress, std::int64_t offset, bool resume,
                           const DownloadOptions& options = {});
// The same into `target`.
std::string DownloadToFile(const std::string& url, DownloadTarget& target,
                           const ProgressFunction& progress, std::int64_t offset, bool resume,
                           const DownloadOptions& options = {});

// A DownloadTarget on a FILE stream with a large buffer: network chunks of 8 to 16 KB gathered
// into 1 MiB writes. What the buffer holds is written at Close (a write failure then shows as a
// failed Close); a process killed meanwhile leaves a shorter file, which resuming continues from
// its size.
class StreamTarget : public DownloadTarget {
 public:
  ~StreamTarget() override { Close(); }
  bool Write(std::string_view bytes) override;
  bool Close() override;

 protected:
  // Takes `file` (just opened, not yet used), positioned at `keep`; false (and closed) when the
  // position cannot be set.
  bool Adopt(std::FILE* file, std::int64_t keep);
  std::FILE* Stream() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

// A plain path (code page 936), opened by name.
class PathTarget : public StreamTarget {
 public:
  explicit PathTarget(std::string path) : path_(std::move(path)) {}
  OpenResult Open(std::int64_t keep) override;
  std::int64_t Size() const override;

 private:
  std::string path_;
};

}  // namespace qitong::transfer

// DownloadInParts: the coordinator on the calling thread, one thread per connection, each writing
// its own stretch of the partial file with pwrite.
#include "transfer/parts_download.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "net/abort_token.h"
#include "net/curl_transfer.h"
#include "net/headers.h"
#include "platform/clock.h"
#include "transfer/content_range.h"

namespace qitong::transfer {

namespace {

constexpr std::size_t kPartBufferBytes = 1024 * 1024;
constexpr int kTickMs = 200;           // progress and the coordinator's checks
constexpr int kRecordEveryMs = 1000;   // the record of the parts on disk
constexpr int kMostConnections = 16;
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// One stretch of the file and what is known of it now. Start never moves; End may move down
// when an idle connection takes over the second half of what is left.
struct PartState {
  FilePart part;             // Done: bytes written to the file
  std::int64_t taken = 0;    // bytes taken from the network (written or buffered)
  int failures = 0;
  bool running = false;
  std::int64_t retryAt = 0;  // TickCount before which a failed part is not asked for again
};

// How a connection ended.
enum class Outcome { kDone, kStopped, kFailed, kFatal, kRestart };

struct Finished {
  std::size_t index;  // the part written; kProbe for a first connection that wrote no part
  Outcome outcome;
  std::string reason;
};

constexpr std::size_t kProbe = std::numeric_limits<std::size_t>::max();

// What the probe learnt from the first answer.
enum class ProbeVerdict { kPending, kParts, kWhole, kComplete, kFailed, kRestart };

class Engine {
 public:
  Engine(const std::string& url, PartialFile& file, const ProgressFunction& progress,
         const DownloadOptions& options, const PartsOptions& parts)
      : url_(url), file_(file), progress_(progress), options_(options), settings_(parts) {
    settings_.connections = std::clamp(settings_.connections, 1, kMostConnections);
    settings_.minPartBytes = std::max<std::int64_t>(settings_.minPartBytes, 1);
    settings_.partRetries = std::max(settings_.partRetries, 0);
  }

  ~Engine() {
    stopAll_.Abort();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    if (fd_ >= 0) ::close(fd_);
  }

  std::string Run(bool resume);

 private:
  bool KeepGoing() const { return !options_.keepGoing || options_.keepGoing(); }

  // Starts the first connection: the file from `offset`, with a range.
  void StartProbe(std::int64_t offset);
  // Starts a connection for part `index`. Caller holds mutex_.
  void StartPart(std::size_t index);
  // The thread of one connection. `index` is kProbe for the first one.
  void Connection(std::size_t index, std::int64_t probeOffset);
  // The probe's answer head, on its thread: decides how the file is fetched. Caller holds mutex_.
  // Returns the part the probe writes (or kProbe when nothing is to be written).
  std::size_t DecideOnProbe(const net::ResponseHead& head, std::int64_t offset);
  // Starts connections for parts that wait, and takes over halves of long parts with the
  // connections that remain. Caller holds mutex_.
  void FillConnections();
  int Running() const;
  bool AllDone() const;
  // The record of the parts as written now, in file order. Caller holds mutex_.
  std::vector<FilePart> PartsInOrder() const;
  void SaveRecord();
  void ReportProgress();

  const std::string& url_;
  PartialFile& file_;
  const ProgressFunction& progress_;
  const DownloadOptions& options_;
  PartsOptions settings_;

  net::AbortToken stopAll_;  // pulled when this engine ends every connection itself
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
  std::vector<Finished> finished_;
  std::vector<PartState> parts_;
  bool probeRunning_ = false;
  ProbeVerdict probe_ = ProbeVerdict::kPending;
  std::string probeFailure_;
  bool whole_ = false;  // one connection writes the file from its start (no parts)
  std::int64_t wholeTaken_ = 0;
  std::int64_t total_ = 0;  // 0 while unknown
  std::string etag_;
  std::string lastModified_;
  int fd_ = -1;
  bool stopping_ = false;
  bool restart_ = false;
  std::string fatal_;
  std::string failure_;  // the reason of a part that ran out of tries
  std::int64_t startTick_ = 0;
  std::int64_t takenAtStart_ = 0;
};

std::vector<FilePart> Engine::PartsInOrder() const {
  std::vector<FilePart> parts;
  parts.reserve(parts_.size());
  for (const PartState& state : parts_) parts.push_back(state.part);
  std::sort(parts.begin(), parts.end(),
            [](const FilePart& a, const FilePart& b) { return a.Start < b.Start; });
  return parts;
}

void Engine::SaveRecord() {
  // Under the lock, so that no count moves while the record is written (a few hundred bytes).
  std::lock_guard<std::mutex> lock(mutex_);
  if (whole_ || parts_.empty()) return;
  file_.SaveParts(total_, etag_, lastModified_, PartsInOrder());
}

int Engine::Running() const {
  int running = probeRunning_ ? 1 : 0;
  for (const PartState& state : parts_) running += state.running ? 1 : 0;
  return running;
}

bool Engine::AllDone() const {
  if (parts_.empty()) return false;
  return std::all_of(parts_.begin(), parts_.end(),
                     [](const PartState& state) { return state.part.Left() == 0; });
}

void Engine::ReportProgress() {
  if (!progress_) return;
  std::int64_t taken = 0;
  std::int64_t total = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (whole_) {
      taken = wholeTaken_;
    } else {
      for (const PartState& state : parts_) taken += state.taken;
    }
    total = total_;
  }
  if (taken == 0 && total == 0) return;
  std::int64_t elapsed = platform::TickCount() - startTick_;
  if (elapsed <= 0) elapsed = 10;
  progress_(total, taken, elapsed, taken - takenAtStart_);
}

void Engine::StartProbe(std::int64_t offset) {
  probeRunning_ = true;
  threads_.emplace_back([this, offset] { Connection(kProbe, offset); });
}

void Engine::StartPart(std::size_t index) {
  parts_[index].running = true;
  threads_.emplace_back([this, index] { Connection(index, 0); });
}

void Engine::FillConnections() {
  if (stopping_ || !failure_.empty()) return;
  const std::int64_t now = platform::TickCount();
  int idle = settings_.connections - Running();
  for (std::size_t i = 0; i < parts_.size() && idle > 0; ++i) {
    PartState& state = parts_[i];
    if (!state.running && state.part.Left() > 0 && state.retryAt <= now) {
      StartPart(i);
      --idle;
    }
  }
  // A connection with nothing of its own takes the second half of the longest stretch left, so
  // that the last parts do not run alone.
  while (idle > 0) {
    std::size_t longest = parts_.size();
    std::int64_t longestLeft = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      const PartState& state = parts_[i];
      const std::int64_t left = state.part.End - (state.part.Start + state.taken);
      if (state.running && left > longestLeft) {
        longest = i;
        longestLeft = left;
      }
    }
    if (longest == parts_.size() || longestLeft < 2 * settings_.minPartBytes) return;
    PartState& donor = parts_[longest];
    const std::int64_t split = donor.part.End - longestLeft / 2;
    PartState taken;
    taken.part = FilePart{split, donor.part.End, 0};
    donor.part.End = split;
    parts_.push_back(taken);
    StartPart(parts_.size() - 1);
    --idle;
  }
}

std::size_t Engine::DecideOnProbe(const net::ResponseHead& head, std::int64_t offset) {
  std::optional<std::string> rangeHeader = head.Header("Content-Range");
  const ContentRange range = rangeHeader ? ParseContentRange(*rangeHeader) : ContentRange{};
  etag_ = head.Header("ETag").value_or("");
  lastModified_ = head.Header("Last-Modified").value_or("");
  if (head.status == 416 && offset > 0 && range.valid && range.total == offset) {
    // Complete only when the file on disk is the whole file the server names.
    probe_ = file_.Size() == offset ? ProbeVerdict::kComplete : ProbeVerdict::kRestart;
    return kProbe;
  }
  if (head.status < 200 || head.status >= 300) {
    probeFailure_ = ResultHttpStatus(head.status);
    probe_ = ProbeVerdict::kFailed;
    return kProbe;
  }
  if (head.status == 206 && (!range.valid || range.first != offset)) {
    probeFailure_ = ResultBadRange();
    probe_ = ProbeVerdict::kFailed;
    return kProbe;
  }
  if (head.status == 206 && range.total > offset) {
    // In parts: the file its whole size, the first bytes kept, the rest planned. A disk without
    // room for the announced size fails before anything is reserved.
    const std::string room = file_.CheckRoom(range.total, offset);
    if (!room.empty()) {
      probeFailure_ = room;
      probe_ = ProbeVerdict::kFailed;
      return kProbe;
    }
    const OpenResult opened = file_.OpenWhole(range.total, offset, fd_);
    if (opened == OpenResult::kNotThePartialFile) {
      probe_ = ProbeVerdict::kRestart;
      return kProbe;
    }
    if (opened == OpenResult::kNoRoom) {
      // What the reserve allocated was given back; the record of a partial file that held bytes
      // stays, for a later try.
      probeFailure_ = ResultWriteError();
      probe_ = ProbeVerdict::kFailed;
      return kProbe;
    }
    if (opened != OpenResult::kOpened) {
      probeFailure_ = ResultCannotOpenFile();
      probe_ = ProbeVerdict::kFailed;
      return kProbe;
    }
    total_ = range.total;
    if (offset > 0) parts_.push_back(PartState{FilePart{0, offset, offset}, offset});
    const std::size_t first = parts_.size();
    for (const FilePart& part :
         PlanParts(offset, range.total, settings_.connections, settings_.minPartBytes)) {
      parts_.push_back(PartState{part});
    }
    // The first connection goes on with the first part to fetch and counts as that part's.
    parts_[first].running = true;
    probeRunning_ = false;
    probe_ = ProbeVerdict::kParts;
    file_.SaveParts(total_, etag_, lastModified_, PartsInOrder());
    FillConnections();  // the other parts start now, not at the coordinator's next look
    return first;
  }
  if (head.status == 206 && offset > 0) {
    // A range that names no total (or nothing past the kept bytes): nothing to plan, and the
    // file is fetched again from its start over one connection.
    probe_ = ProbeVerdict::kRestart;
    return kProbe;
  }
  // The whole file (a range that was ignored, or a 206 that names no total): one connection
  // writes it from its start; the record describes it without parts.
  const std::string room =
      file_.CheckRoom(head.contentLength > 0 ? head.contentLength : 0, 0);
  if (!room.empty()) {
    probeFailure_ = room;
    probe_ = ProbeVerdict::kFailed;
    return kProbe;
  }
  const OpenResult opened = file_.OpenWhole(0, 0, fd_);
  if (opened != OpenResult::kOpened) {
    probeFailure_ = ResultCannotOpenFile();
    probe_ = ProbeVerdict::kFailed;
    return kProbe;
  }
  total_ = head.contentLength > 0 ? head.contentLength : 0;
  file_.SaveParts(total_, etag_, lastModified_, {});
  whole_ = true;
  probe_ = ProbeVerdict::kWhole;
  return kProbe;
}

void Engine::Connection(std::size_t index, std::int64_t probeOffset) {
  net::ScopedAbortToken scope(&stopAll_);
  const bool probe = index == kProbe;

  std::int64_t first = 0;
  std::int64_t last = 0;
  std::string validator;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    validator = etag_.empty() ? lastModified_ : etag_;
    if (!probe) {
      const PartState& state = parts_[index];
      first = state.part.Start + state.part.Done;
      last = state.part.End - 1;
      parts_[index].taken = state.part.Done;  // buffered bytes of a failed try are asked again
    }
  }
  const std::string headerText =
      probe ? DownloadHeaderText(probeOffset, true, probeOffset > 0 ? validator : std::string())
            : PartHeaderText(first, last, validator);

  net::TransferRequest request;
  request.url = url_;
  // File servers of other sites may serve plain HTTP (docs/transport.md).
  request.mayLeaveHttps = true;
  for (const std::string& line : net::SplitHeaderLines(headerText)) {
    request.headers.push_back({net::HeaderName(line), net::HeaderValue(line)});
  }
  request.followRedirects = true;
  request.connectTimeoutMs = options_.connectTimeoutMs;
  request.stallTimeoutMs = options_.stallTimeoutMs;
  request.abort = options_.abort;

  std::unique_ptr<char[]> buffer(new char[kPartBufferBytes]);
  std::size_t buffered = 0;
  std::int64_t position = first;  // of the next byte taken
  std::int64_t bufferStart = first;
  std::size_t part = index;       // the part written (the probe learns its own at the head)
  bool writing = false;
  bool reachedEnd = false;
  bool writeFailed = false;
  bool stopped = false;
  std::string failure;
  Outcome headOutcome = Outcome::kFailed;
  std::int64_t expectedBody = -1;
  std::int64_t bodyBytes = 0;

  auto flush = [&]() -> bool {
    std::size_t written = 0;
    while (written < buffered) {
      const ssize_t n = ::pwrite(fd_, buffer.get() + written, buffered - written,
                                 bufferStart + static_cast<std::int64_t>(written));
      if (n <= 0) return false;
      written += static_cast<std::size_t>(n);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!whole_) parts_[part].part.Done += static_cast<std::int64_t>(buffered);
    }
    bufferStart += static_cast<std::int64_t>(buffered);
    buffered = 0;
    return true;
  };

  request.onHead = [&](const net::ResponseHead& head) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (probe) {
      part = DecideOnProbe(head, probeOffset);
      changed_.notify_all();
      if (probe_ == ProbeVerdict::kWhole) {
        position = bufferStart = 0;
        expectedBody = head.contentLength;
        writing = true;
        return true;
      }
      if (probe_ != ProbeVerdict::kParts) return false;
      position = bufferStart = probeOffset;
      writing = true;
      return true;
    }
    if (head.status == 200) {
      // The whole file instead of the range: the server ignores ranges after all, or the file
      // changed since the validator. Either way the parts cannot be trusted to fit.
      headOutcome = Outcome::kRestart;
      return false;
    }
    std::optional<std::string> rangeHeader = head.Header("Content-Range");
    const ContentRange range = rangeHeader ? ParseContentRange(*rangeHeader) : ContentRange{};
    if (head.status != 206) {
      failure = ResultHttpStatus(head.status);
      return false;
    }
    if (!range.valid || range.first != first || range.total != total_) {
      failure = ResultBadRange();
      return false;
    }
    writing = true;
    return true;
  };

  request.onBody = [&](std::string_view bytes) {
    if (!KeepGoing()) {
      stopped = true;
      return false;
    }
    bodyBytes += static_cast<std::int64_t>(bytes.size());
    while (!bytes.empty()) {
      std::size_t take = 0;
      {
        // The end is read and the bytes are taken in one step: a connection that takes over
        // the second half of this part moves the end only above what was taken.
        std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t end = whole_ ? kNoEnd : parts_[part].part.End;
        if (position >= end) {
          reachedEnd = true;
          break;
        }
        take = static_cast<std::size_t>(std::min<std::int64_t>(
            {static_cast<std::int64_t>(bytes.size()),
             static_cast<std::int64_t>(kPartBufferBytes - buffered), end - position}));
        position += static_cast<std::int64_t>(take);
        if (whole_) {
          wholeTaken_ = position;
        } else {
          parts_[part].taken = position - parts_[part].part.Start;
          reachedEnd = position >= end;
        }
      }
      std::copy_n(bytes.data(), take, buffer.get() + buffered);
      buffered += take;
      bytes.remove_prefix(take);
      if (buffered == kPartBufferBytes && !flush()) {
        writeFailed = true;
        return false;
      }
      if (reachedEnd) break;
    }
    // At the end of the part the rest of the answer belongs to other parts (or was not asked
    // for): the connection ends here.
    return !reachedEnd;
  };

  net::CurlTransfer transfer;
  const net::TransferResult result = transfer.Perform(request);
  if (writing && buffered > 0 && !flush()) writeFailed = true;

  Finished done{part, Outcome::kFailed, {}};
  if (writeFailed) {
    done.outcome = Outcome::kFatal;
    done.reason = ResultWriteError();
  } else if (reachedEnd) {
    done.outcome = Outcome::kDone;
  } else if (stopped || (result.error == net::TransferError::kAborted)) {
    done.outcome = Outcome::kStopped;
  } else if (!writing) {
    if (probe) {
      done.outcome = probe_ == ProbeVerdict::kPending ? Outcome::kFailed : Outcome::kStopped;
      if (probe_ == ProbeVerdict::kPending) {
        done.reason = result.error == net::TransferError::kOther ? ResultInternetError()
                                                                 : ResultCannotOpenUrl();
      }
    } else if (headOutcome == Outcome::kRestart) {
      done.outcome = Outcome::kRestart;
    } else {
      done.reason = failure.empty() ? ResultCannotOpenUrl() : failure;
    }
  } else if (!result.Ok()) {
    done.reason = ResultReadError();
  } else if (probe && whole_) {
    // The whole file from one connection: the end of the answer is the end of the file, when
    // it was as long as announced.
    if (expectedBody >= 0 && bodyBytes != expectedBody) {
      done.reason = ResultReadError();
    } else {
      done.outcome = Outcome::kDone;
    }
  } else {
    done.reason = ResultReadError();  // the answer ended before the part was complete
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_.push_back(std::move(done));
  }
  changed_.notify_all();
}

std::string Engine::Run(bool resume) {
  startTick_ = platform::TickCount();
  const PartialRecord& record = file_.Record();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool continued = false;
    if (resume && file_.PartsResumable()) {
      if (file_.OpenWhole(record.Total, record.Total, fd_) == OpenResult::kOpened) {
        total_ = record.Total;
        etag_ = record.ETag;
        lastModified_ = record.LastModified;
        for (const FilePart& part : record.Parts) {
          parts_.push_back(PartState{part, part.Done});
          takenAtStart_ += part.Done;
        }
        continued = true;
        FillConnections();
      }
    }
    if (!continued) {
      const std::int64_t offset = resume ? file_.ResumableBytes() : 0;
      takenAtStart_ = offset;
      if (offset > 0) {
        etag_ = record.ETag;
        lastModified_ = record.LastModified;
      }
      StartProbe(offset);
    }
  }

  std::int64_t lastRecord = platform::TickCount();
  std::int64_t lastProgress = 0;
  while (true) {
    std::vector<Finished> finished;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait_for(lock, std::chrono::milliseconds(kTickMs),
                        [this] { return !finished_.empty(); });
      finished.swap(finished_);
      for (const Finished& done : finished) {
        if (done.index == kProbe) {
          probeRunning_ = false;
        } else {
          parts_[done.index].running = false;
        }
        switch (done.outcome) {
          case Outcome::kDone:
          case Outcome::kStopped:
            break;
          case Outcome::kFatal:
            if (fatal_.empty()) fatal_ = done.reason;
            stopping_ = true;
            break;
          case Outcome::kRestart:
            restart_ = true;
            stopping_ = true;
            break;
          case Outcome::kFailed:
            if (done.index == kProbe) {
              if (failure_.empty()) failure_ = done.reason;
              stopping_ = true;
              break;
            }
            PartState& state = parts_[done.index];
            if (++state.failures > settings_.partRetries) {
              if (failure_.empty()) failure_ = done.reason;
            } else {
              state.retryAt = platform::TickCount() + settings_.retryDelayMs;
            }
            break;
        }
      }
      if (!KeepGoing()) stopping_ = true;
      if (stopping_) {
        stopAll_.Abort();
      } else if (!parts_.empty()) {
        FillConnections();
      }
      if (Running() == 0) {
        const bool waitingRetry = !stopping_ && failure_.empty() && !AllDone() &&
                                  !parts_.empty() && !whole_ && probe_ != ProbeVerdict::kFailed;
        if (!waitingRetry) break;
      }
    }
    const std::int64_t now = platform::TickCount();
    if (now - lastProgress >= kTickMs) {
      ReportProgress();
      lastProgress = now;
    }
    if (now - lastRecord >= kRecordEveryMs) {
      SaveRecord();
      lastRecord = now;
    }
  }

  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  SaveRecord();
  ReportProgress();
  if (fd_ >= 0) {
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed && fatal_.empty()) fatal_ = ResultWriteError();
  }

  if (!fatal_.empty()) return fatal_;
  if (!KeepGoing()) return "ok";
  if (restart_ || probe_ == ProbeVerdict::kRestart) {
    // Fetched again from the start over one connection; the partial file is emptied first.
    return DownloadToFile(url_, file_, progress_, 0, false, options_);
  }
  if (probe_ == ProbeVerdict::kFailed) return probeFailure_;
  if (probe_ == ProbeVerdict::kComplete) {
    if (progress_) progress_(total_ > 0 ? total_ : file_.Size(), file_.Size(), 10, 0);
    return "ok";
  }
  if (!failure_.empty()) return failure_;
  if (whole_) {
    if (total_ <= 0 && progress_) {
      std::int64_t elapsed = platform::TickCount() - startTick_;
      progress_(wholeTaken_, wholeTaken_, elapsed <= 0 ? 10 : elapsed, wholeTaken_);
    }
    return "ok";
  }
  return AllDone() ? "ok" : ResultReadError();
}

}  // namespace

std::vector<FilePart> PlanParts(std::int64_t from, std::int64_t total, int connections,
                                std::int64_t minPartBytes) {
  std::vector<FilePart> parts;
  if (total <= from) return parts;
  const std::int64_t length = total - from;
  minPartBytes = std::max<std::int64_t>(minPartBytes, 1);
  std::int64_t count = std::clamp<std::int64_t>(length / minPartBytes, 1, std::max(connections, 1));
  const std::int64_t size = length / count;
  std::int64_t start = from;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t end = i + 1 == count ? total : start + size;
    parts.push_back(FilePart{start, end, 0});
    start = end;
  }
  return parts;
}

std::string PartHeaderText(std::int64_t first, std::int64_t last, const std::string& validator) {
  std::string text = DownloadHeaderText(0, false);
  text += "\r\nRange:bytes=" + std::to_string(first) + "-" + std::to_string(last);
  if (!validator.empty()) text += "\r\nIf-Range: " + validator;
  return text;
}

std::string DownloadInParts(const std::string& url, PartialFile& file,
                            const ProgressFunction& progress, bool resume,
                            const DownloadOptions& options, const PartsOptions& parts) {
  Engine engine(url, file, progress, options, parts);
  return engine.Run(resume);
}

}  // namespace qitong::transfer

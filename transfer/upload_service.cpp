// UploadService: the upload list's rows, the upload worker, and the cooperative cancel of a
// running upload.
#include "transfer/upload_service.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "api/answer_reading.h"
#include "api/service_result.h"
#include "core/text.h"
#include "net/headers.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "transfer/format_size.h"
#include "transfer/local_paths.h"
#include "transfer/upload_file.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

// The progress refreshes of one running upload, at most one a second.
constexpr std::int64_t kUploadProgressIntervalMs = 1000;

}  // namespace

std::string UploadRefusalReason(const std::string& path, std::int64_t size) {
  if (size < 0) return platform::FileExists(path) ? "不是普通文件"_gbk : "文件不存在"_gbk;
  if (size == 0) return "空文件"_gbk;
  if (size > kMaxUploadBytes) return "超过100MB"_gbk;
  errno = 0;
  if (std::FILE* readable = platform::OpenFile(path, "rb")) {
    std::fclose(readable);
  } else {
    return UnreadableFileText(errno != 0 ? errno : EIO);
  }
  return {};
}

UploadService::UploadService(UploadList& uploads, UploadEvents& events, const api::Client& client)
    : uploads_(uploads), events_(events), client_(client), tick_(platform::TickCount) {
  SetUploader({});
}

// The worker uses the members through `this`, so it must have ended before they are destroyed;
// CancelUpload joins it.
UploadService::~UploadService() { CancelUpload(); }

void UploadService::SetUploader(UploadFunction upload) {
  if (upload) {
    upload_ = std::move(upload);
    return;
  }
  // The routine's word on why no answer came is kept for the row (worker thread only).
  upload_ = [this](const std::string& path, const std::string& folderId, const std::string& cookie,
                   const UploadProgressFunction& progress) {
    return UploadFile(path, folderId, cookie, progress, &whyNoAnswer_);
  };
}

void UploadService::SetTick(std::function<std::int64_t()> tick) {
  tick_ = tick ? std::move(tick) : std::function<std::int64_t()>(platform::TickCount);
}

int UploadService::AddUploadFiles(const std::string& paths, const std::string& folderId,
                                  std::vector<RefusedUpload>* refused) {
  int added = 0;
  for (const std::string& path : net::SplitHeaderLines(paths)) {
    if (!path.empty() && AddUploadFile(path, folderId, refused)) ++added;
  }
  return added;
}

bool UploadService::AddUploadFile(const std::string& path, const std::string& folderId,
                                  std::vector<RefusedUpload>* refused) {
  const std::int64_t size = platform::FileSize(path);  // -1: missing or not a regular file
  std::string reason = UploadRefusalReason(path, size);
  if (!reason.empty()) {
    if (refused != nullptr) refused->push_back({path, std::move(reason)});
    return false;
  }
  UploadItem item;
  item.FileName = FileNameOfPath(path, true);
  item.SizeBytes = size;
  item.Directory = DirectoryOfPath(path);
  item.FolderId = folderId;
  uploads_.AppendNumbered(std::move(item));
  return true;
}

// Returns false without telling any event when a worker is already running. The abort token is
// reset first because an earlier CancelUpload leaves it aborted, and the worker would then take
// its first upload for a cancelled one.
bool UploadService::StartUpload() {
  if (thread_.Running()) return false;
  abort_.Reset();
  const std::string cookie = client_.Cookie();
  // Told before the thread starts, so that the worker's own closing state cannot arrive ahead of
  // kRunning. If the start fails, no worker will report an end, so kFinished is told here instead.
  events_.RunStateChanged(RunState::kRunning);
  bool started =
      thread_.Start([this, cookie](const std::atomic<bool>& stop) { UploadWorker(stop, cookie); });
  if (!started) events_.RunStateChanged(RunState::kFinished);
  return started;
}

bool UploadService::Uploading() const { return thread_.Running(); }

// A worker that has already ended is still joined. For a running one both signals are needed: the
// stop flag is looked at only between items and after an upload returns, while the abort ends the
// request in flight.
void UploadService::CancelUpload() {
  if (!thread_.Running()) {
    thread_.Join();
    return;
  }
  thread_.RequestStop();
  abort_.Abort();
  thread_.Join();
}

void UploadService::WaitForUpload() { thread_.Join(); }

void UploadService::UploadWorker(const std::atomic<bool>& stopRequested,
                                 const std::string& cookie) {
  net::ScopedAbortToken scope(&abort_);
  const auto settle = [this](std::uint64_t id, ItemState state, std::string message) {
    std::optional<UploadItem> settled;
    uploads_.Update(id, [&](UploadItem& item) {
      item.State = state;
      item.Message = std::move(message);
      item.Speed = 0;
      settled = item;
    });
    return settled;
  };
  bool cancelled = false;
  while (!cancelled) {
    bool found = false;
    for (const UploadItem& listed : uploads_.Items()) {
      if (stopRequested) {
        cancelled = true;
        break;
      }
      if (listed.State != ItemState::kWaiting) continue;
      found = true;
      uploads_.Update(listed.Id, [](UploadItem& item) {
        item.State = ItemState::kRunning;
        item.SentBytes = 0;
        item.Speed = 0;
      });
      const int index = uploads_.IndexOf(listed.Id);
      if (index < 0) continue;  // the item went away meanwhile
      events_.ItemStarted(index, listed);
      const std::string path = LocalFileOf(listed);
      const std::int64_t size = platform::FileSize(path);
      if (size < 1 || size > kMaxUploadBytes) {
        settle(listed.Id, ItemState::kFailed, UploadSizeOutOfRangeText(size));
        continue;
      }
      // A file that cannot be read fails here with the reason, without asking the service.
      errno = 0;
      if (std::FILE* readable = platform::OpenFile(path, "rb")) {
        std::fclose(readable);
      } else {
        settle(listed.Id, ItemState::kFailed, UnreadableFileText(errno != 0 ? errno : EIO));
        continue;
      }
      whyNoAnswer_.clear();
      std::string answer = upload_(path, listed.FolderId, cookie, ProgressOf(listed, size));
      if (stopRequested || abort_.IsAborted()) {
        settle(listed.Id, ItemState::kStopped, std::string());
        cancelled = true;
        break;
      }
      // The upload routine gives no status: an empty answer is the only sign of no answer.
      const api::Result<api::Done> result = api::ReadUploadAnswer(answer, answer.empty() ? 0 : 200);
      std::optional<UploadItem> settled;
      if (result) {
        settled = settle(listed.Id, ItemState::kDone, result->Message);
      } else {
        // No answer at all says why (as every other request does); an answer that is not the
        // service's stays unknown.
        std::string failure = UploadUnknownText();
        if (result.Error().Refused()) {
          failure = result.Error().Message;
        } else if (answer.empty()) {
          failure = whyNoAnswer_.empty() ? api::NoAnswerText(api::NoAnswerReason::kUnknown, {})
                                         : whyNoAnswer_;
        }
        settled = settle(listed.Id, ItemState::kFailed, std::move(failure));
      }
      if (settled) events_.ItemAnswered(*settled, result);
    }
    if (!found) break;
  }
  events_.RunStateChanged(cancelled ? RunState::kStopped : RunState::kFinished);
}

// The returned function holds copies of the item's id and name, so it does not depend on the list
// row staying in place. The clock starts here, just before the upload, and the speed is measured
// from this moment.
UploadProgressFunction UploadService::ProgressOf(const UploadItem& item, std::int64_t size) {
  // Shared by the copies the upload routine may make of the function; used on this worker
  // thread only.
  struct Pace {
    std::int64_t startTick = 0;
    std::int64_t lastTick = 0;
    bool told = false;
    bool finalTold = false;
  };
  auto pace = std::make_shared<Pace>();
  pace->startTick = tick_();
  return [this, pace, id = item.Id, name = item.FileName, size](std::int64_t sent,
                                                                std::int64_t total) {
    if (total <= 0) total = size;
    const bool final = sent >= total;
    if (pace->finalTold || sent <= 0) return;  // nothing of the file yet, or all of it told
    const std::int64_t now = tick_();
    // The first report and the final one pass at once. With a report told at tick 5000, one at
    // 5400 is dropped and one at 6000 is told, but a final one at 5400 still goes out.
    if (pace->told && !final && now - pace->lastTick < kUploadProgressIntervalMs) return;
    pace->told = true;
    pace->lastTick = now;
    pace->finalTold = final;
    UploadProgress progress;
    progress.ItemId = id;
    progress.FileName = name;
    progress.Total = total;
    progress.Sent = sent;
    // The average since the upload began, not the rate since the last report.
    progress.Speed = AverageSpeed(sent, now - pace->startTick);
    progress.Final = final;
    uploads_.Update(id, [&](UploadItem& shown) {
      // Leaves a row alone that is no longer running, so a report cannot overwrite the speed of a
      // settled item.
      if (shown.State != ItemState::kRunning) return;
      shown.SentBytes = progress.Sent;
      shown.Speed = progress.Speed;
    });
    events_.ItemProgress(progress);
  };
}

}  // namespace qitong::transfer

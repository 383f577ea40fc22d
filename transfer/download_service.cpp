// DownloadService: the download worker and its start/stop commands, and the progress display of
// the running download.
#include "transfer/download_service.h"

#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "core/text.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "share/direct_link.h"
#include "transfer/download_to_file.h"
#include "transfer/format_size.h"
#include "transfer/local_paths.h"
#include "transfer/partial_file.h"
#include "transfer/transfer_outcome.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

// Whether a file is fetched in parts: always when its partial file already is (and is to be
// continued); else when more than one connection is allowed and the file is not known to be
// too small to split (a small file keeps the plain single request).
bool FetchInParts(const DownloadItem& item, const PartialFile& file, bool resume, int connections,
                  std::int64_t minPartBytes) {
  if (resume && file.PartsResumable()) return true;
  if (connections <= 1) return false;
  std::optional<std::int64_t> size;
  if (item.TotalBytes > 0) {
    size = item.TotalBytes;
  } else if (file.Record().Total > 0) {
    size = file.Record().Total;
  } else {
    if (const std::optional<ListedSizeAmount> listed = ReadListedSize(item.ListedSize)) {
      size = static_cast<std::int64_t>(listed->Bytes());
    }
  }
  return !size || *size >= 2 * minPartBytes;
}

// Why an item's save folder cannot take its file (code page 936).
std::string SaveDirUnusableText(const std::string& dir) {
  return "保存位置无法使用："_gbk + dir;
}

std::string DefaultResolve(const std::string& shareUrl, const std::string& password,
                           std::string& fileName, std::string& fileSize, std::string& errorText,
                           std::string& unreachable) {
  bool noAnswer = false;
  api::Reply last;
  std::string address =
      share::ResolveDirectLink(shareUrl, password, fileName, fileSize, errorText, &noAnswer, &last);
  unreachable = share::UnreachableText(noAnswer, last);
  return address;
}

}  // namespace

DownloadService::DownloadService(DownloadList& downloads, DownloadList& completed,
                                 DownloadEvents& events, const api::TransferSwitches& switches)
    : downloads_(downloads),
      completed_(completed),
      events_(events),
      switches_(switches),
      resolve_(DefaultResolve),
      tick_(platform::TickCount) {}

DownloadService::~DownloadService() {
  StopDownloads();
  WaitForRun();
}

void DownloadService::SetResolver(ResolveFunction resolve) {
  if (!resolve) {
    resolve_ = DefaultResolve;
    return;
  }
  // A replaced resolver tells no reason: its failures are dead links.
  SetResolver(ReasonedResolveFunction(
      [resolve = std::move(resolve)](const std::string& shareUrl, const std::string& password,
                                     std::string& fileName, std::string& fileSize,
                                     std::string& errorText, std::string& unreachable) {
        unreachable.clear();
        return resolve(shareUrl, password, fileName, fileSize, errorText);
      }));
}

void DownloadService::SetResolver(ReasonedResolveFunction resolve) {
  resolve_ = resolve ? std::move(resolve) : ReasonedResolveFunction(DefaultResolve);
}

void DownloadService::SetTimeouts(DownloadTimeouts timeouts) { timeouts_ = timeouts; }

void DownloadService::SetPartsOptions(PartsOptions options) { partsOptions_ = options; }

void DownloadService::SetRetryPolicy(RetryPolicy policy) { retry_ = policy; }

bool DownloadService::PauseBeforeRetry(int pauseMs) {
  // Short steps, so that a stop of the run or of the item ends the pause at once.
  const std::int64_t end = platform::TickCount() + pauseMs;
  while (platform::TickCount() < end) {
    if (!transferring_ || StopRequested() || ItemStopRequested() || abort_.IsAborted()) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void DownloadService::SetTickSource(std::function<std::int64_t()> tick) {
  tick_ = tick ? std::move(tick) : std::function<std::int64_t()>(platform::TickCount);
}

namespace {

// Releases the holds of every held item of `list`.
void ReleaseHolds(DownloadList& list) {
  for (const DownloadItem& item : list.Items()) {
    if (item.Held) list.Update(item.Id, [](DownloadItem& stored) { stored.Held = false; });
  }
}

}  // namespace

bool DownloadService::StartDownloads() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (downloads_.Empty()) return false;
  if (runActive_) {
    std::lock_guard<std::mutex> items(itemsMutex_);
    if (StopRequested()) return false;
    if (!runEnding_) {
      if (!only_) return false;
      only_.reset();
      ReleaseHolds(downloads_);
      return true;
    }
    // The worker found nothing more to take and no longer looks: a run of its own, once that
    // one has ended.
  } else if (transferring_) {
    return false;
  }
  ReleaseHolds(downloads_);
  return StartRunLocked(std::nullopt);
}

bool DownloadService::StartRunLocked(std::optional<std::set<std::uint64_t>> only) {
  if (worker_.joinable()) worker_.join();  // a finished run: returns at once
  {
    std::lock_guard<std::mutex> items(itemsMutex_);
    only_ = std::move(only);
    runEnding_ = false;
    activeId_ = 0;
    itemStopRequested_ = false;
  }
  stopRequested_ = false;
  abort_.Reset();
  runActive_ = true;
  SetRunState(RunState::kRunning);
  worker_ = std::thread([this] { DownloadWorker(); });
  return true;
}

bool DownloadService::StartItem(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(threadMutex_);
  // A start that is refused leaves the item as it was, its failure and reason included.
  if (runActive_ ? StopRequested() : transferring_.load()) return false;
  const bool found = downloads_.Update(id, [](DownloadItem& stored) {
    stored.Held = false;
    // A stopped row keeps its percent while it waits for its turn; it says it is queued.
    stored.Queued = stored.State == ItemState::kStopped;
    if (stored.State == ItemState::kFailed) {
      stored.State = ItemState::kWaiting;
      stored.FailureText.clear();
      stored.FailureReason.clear();
    }
  });
  if (!found) return false;
  if (runActive_) {
    std::lock_guard<std::mutex> items(itemsMutex_);
    if (!runEnding_) {
      if (only_) only_->insert(id);
      return true;
    }
    // The worker found nothing more to take and no longer looks: a run of its own, once that
    // one has ended.
  }
  return StartRunLocked(std::set<std::uint64_t>{id});
}

void DownloadService::StopItem(std::uint64_t id) {
  if (!downloads_.Update(id, [](DownloadItem& stored) { stored.Held = true; })) return;
  std::lock_guard<std::mutex> items(itemsMutex_);
  if (runActive_ && activeId_ == id) {
    itemStopRequested_ = true;
    abort_.Abort();  // ends the transfer or the resolution that waits for the server
  }
}

void DownloadService::SetActiveItem(std::uint64_t id) {
  {
    std::lock_guard<std::mutex> items(itemsMutex_);
    // An item stopped on its own aborted the token; the run itself goes on, so the token is made
    // whole again (a stop of the whole run keeps it aborted).
    if (itemStopRequested_ && !StopRequested()) {
      abort_.Reset();
      // A StopDownloads that came between the test and the Reset keeps its abort.
      if (StopRequested()) abort_.Abort();
    }
    itemStopRequested_ = false;
    activeId_ = id;
  }
  // A StopItem that came after the worker picked the item but before it became the active one
  // only held it: it is stopped now. (StopItem holds the item before it looks at activeId_, so
  // one of the two sees the other.)
  if (id == 0) return;
  const std::optional<DownloadItem> stored = downloads_.ById(id);
  if (stored && stored->Held) {
    std::lock_guard<std::mutex> items(itemsMutex_);
    if (activeId_ == id) itemStopRequested_ = true;
  }
}

std::optional<DownloadItem> DownloadService::NextItemLocked(
    const std::set<std::uint64_t>& failedThisRun) {
  // The first item that may go, copied alone (not the whole list for every item).
  return downloads_.FirstMatching([&](const DownloadItem& item) {
    if (item.Held) return false;
    // A failed item is tried once a run, unless it was started again meanwhile (it then waits).
    if (failedThisRun.count(item.Id) != 0 && item.State == ItemState::kFailed) return false;
    return !only_ || only_->count(item.Id) != 0;
  });
}

void DownloadService::StopDownloads() {
  if (!runActive_) return;
  SetRunState(RunState::kStopping);
  stopRequested_ = true;
  transferring_ = false;
  abort_.Abort();  // ends a transfer or a resolution that is waiting for the server
}

void DownloadService::WaitForRun() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

std::optional<DownloadItem> DownloadService::MarkFailed(std::uint64_t id, const std::string& reason,
                                                        std::set<std::uint64_t>& failedThisRun,
                                                        const std::string& plainReason) {
  std::optional<DownloadItem> failed;
  downloads_.Update(id, [&](DownloadItem& stored) {
    stored.State = ItemState::kFailed;
    stored.FailureText = reason;
    stored.FailureReason = plainReason;
    stored.Speed = 0;
    failed = stored;
  });
  failedThisRun.insert(id);
  return failed;
}

void DownloadService::FailItem(std::uint64_t id, const std::string& reason,
                               std::set<std::uint64_t>& failedThisRun,
                               const std::string& plainReason) {
  if (const std::optional<DownloadItem> failed =
          MarkFailed(id, reason, failedThisRun, plainReason)) {
    events_.ItemFailed(*failed);
  }
}

void DownloadService::RenameItemFor(std::uint64_t id, const std::string& localName) {
  // The row names the file as it lies on disk, so that it says when the name had to change and
  // the completed list opens the right file.
  downloads_.Update(id, [&localName](DownloadItem& stored) {
    if (LocalFileNameUtf8(stored.FileName) != localName)
      stored.FileName = core::Utf8ToGbk(localName);
  });
  if (currentRowId_ == id) {
    if (std::optional<DownloadItem> renamed = downloads_.ById(id))
      currentFileName_ = renamed->FileName;
  }
}

void DownloadService::SetRunState(RunState state) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  events_.RunStateChanged(state);
}

void DownloadService::DownloadWorker() {
  net::ScopedAbortToken scope(&abort_);  // the resolver's requests stop with the run too
  std::set<std::uint64_t> failedThisRun;
  auto nextItem = [&]() -> std::optional<DownloadItem> {
    std::lock_guard<std::mutex> items(itemsMutex_);
    return NextItemLocked(failedThisRun);
  };
  // The item `id` was stopped on its own: it stays, held, and the run goes on.
  const auto itemStopped = [this](std::uint64_t id) {
    downloads_.Update(id, [](DownloadItem& stored) {
      if (stored.State == ItemState::kRunning) stored.State = ItemState::kStopped;
      stored.Queued = false;
      stored.Speed = 0;
      stored.Held = true;
    });
    SetActiveItem(0);
  };

  bool anotherPass = true;
  while (anotherPass) {
    const int turns = downloads_.Count();
    bool stopped = false;
    for (int turn = 0; turn < turns && !stopped; ++turn) {
      if (StopRequested()) {
        stopped = true;
        break;
      }
      std::optional<DownloadItem> item = nextItem();
      if (!item) break;
      const std::uint64_t id = item->Id;
      SetActiveItem(id);
      if (item->SaveDir.empty()) {
        item->SaveDir = DefaultDownloadDir();
        const std::string dir = item->SaveDir;
        downloads_.Update(id, [&dir](DownloadItem& stored) { stored.SaveDir = dir; });
        EnsureDirectory(dir);
      } else if (!IsDirectory(item->SaveDir) && !EnsureDirectory(item->SaveDir)) {
        // A row's own folder is never swapped for another (the files of a tree would land
        // flat in the default folder): made again when it went away, else the row fails.
        FailItem(id, SaveDirUnusableText(item->SaveDir), failedThisRun);
        continue;
      }

      std::string url;
      std::string errorText;
      std::string unreachable;
      if (!item->ShareLink.empty()) {
        std::string scratchName;
        std::string scratchSize;
        url = resolve_(item->ShareLink, item->Password, scratchName, scratchSize, errorText,
                       unreachable);
      } else {
        url = item->DirectLink;
      }
      if (StopRequested()) {
        stopped = true;  // the item stays, whatever the resolver made of the interruption
        break;
      }
      if (downloads_.IndexOf(id) < 0) continue;  // deleted by the user meanwhile
      if (ItemStopRequested()) {
        itemStopped(id);
        continue;
      }

      if (url.empty() && !unreachable.empty()) {
        // The share host could not be reached: the link is not known to be dead. The row stays
        // with the reason, to be tried again.
        FailItem(id, unreachable, failedThisRun);
        continue;
      }
      if (url.empty()) {
        // The row stays with its reason, to be tried again or deleted by the user.
        if (const std::optional<DownloadItem> dead =
                MarkFailed(id, LinkDeadText(errorText), failedThisRun)) {
          events_.LinkDead(*dead, errorText);
        }
        continue;
      }

      events_.ItemStarted(*item);
      currentRowId_ = id;
      currentFileName_ = item->FileName;
      progress_.Update([](DownloadProgress& snapshot) {
        std::int64_t tick = snapshot.LastRefreshTick;
        snapshot = DownloadProgress{};
        snapshot.LastRefreshTick = tick;
      });
      if (StopRequested()) {
        stopped = true;
        break;
      }
      transferring_ = true;

      // The bytes go to a partial file of this download's own beside the final name; a file of
      // the same name that the program did not make is never written (the download takes
      // "name (n).ext" then), and only this download's own partial file is continued.
      const std::string source = item->ShareLink.empty() ? url : item->ShareLink;
      PartialFile file;
      const PrepareResult prepared =
          file.Prepare(item->SaveDir, LocalFileNameUtf8(item->FileName), source);
      if (prepared != PrepareResult::kReady) {
        // Another download of this row holds its partial file (the same list run by another
        // process): it is not started twice.
        FailItem(id,
                 prepared == PrepareResult::kElsewhere ? ResultDownloadingElsewhere()
                                                       : ResultCannotOpenFile(),
                 failedThisRun);
        continue;
      }
      RenameItemFor(id, file.FinalName());
      DownloadOptions options;
      options.connectTimeoutMs = timeouts_.connectTimeoutMs;
      options.stallTimeoutMs = timeouts_.stallTimeoutMs;
      options.abort = &abort_;
      options.keepGoing = [this] {
        return transferring_ && !StopRequested() && !ItemStopRequested();
      };
      const ProgressFunction progress = [this](std::int64_t total, std::int64_t received,
                                               std::int64_t elapsed, std::int64_t bytes) {
        ShowDownloadProgress(total, received, elapsed, bytes);
      };
      PartsOptions parts = partsOptions_;
      parts.connections = switches_.DownloadConnections;
      // A failure that may pass by itself (no answer, a dropped connection, a server error) is
      // tried again a few times after a growing pause, continuing the partial file.
      TransferOutcome outcome;
      bool whole = false;
      bool preparedAgain = true;
      for (int retry = 0;; ++retry) {
        if (retry > 0) {
          if (!PauseBeforeRetry(retry_.PauseMs(retry))) break;
          // The partial file's record, written by the attempt before, says what can be kept.
          if (file.Prepare(item->SaveDir, LocalFileNameUtf8(item->FileName), source) !=
              PrepareResult::kReady) {
            preparedAgain = false;
            break;
          }
        }
        const bool resumeNow = switches_.ResumeDownloads && file.ResumableBytes() > 0;
        std::string result =
            FetchInParts(*item, file, switches_.ResumeDownloads, parts.connections,
                         parts.minPartBytes)
                ? DownloadInParts(url, file, progress, switches_.ResumeDownloads, options, parts)
                : DownloadToFile(url, file, progress, resumeNow ? file.ResumableBytes() : 0,
                                 resumeNow, options);
        // A transfer ended by a stop (of the run or of the item) also answers "ok": its file is
        // not whole. (A stop of the item that comes once the transfer has ended keeps the file
        // partial too; the next start completes it with one request.)
        whole = result == "ok" && transferring_ && !StopRequested() && !ItemStopRequested();
        if (whole && !file.Finish()) {
          result = ResultWriteError();
          whole = false;
        }
        outcome = OutcomeOfDownloadResult(result, whole);
        if (!outcome.Transient() || retry >= retry_.attempts || !transferring_ ||
            StopRequested() || ItemStopRequested()) {
          break;
        }
      }
      if (whole) RenameItemFor(id, file.FinalName());
      if (!preparedAgain) outcome = OutcomeOfDownloadResult(ResultCannotOpenFile(), false);

      if (!transferring_ || StopRequested()) {
        // The item stays first, with its partial file; what was drawn of it stays shown.
        downloads_.Update(id, [](DownloadItem& stored) {
          if (stored.State == ItemState::kRunning) stored.State = ItemState::kStopped;
      stored.Queued = false;
          stored.Speed = 0;
        });
        stopped = true;
        break;
      }
      if (!whole && ItemStopRequested()) {
        itemStopped(id);
        continue;
      }
      if (outcome.Failed()) {
        FailItem(id, outcome.resultText, failedThisRun, outcome.UserText());
        continue;
      }
      if (!outcome.Done()) continue;  // stopped otherwise: nothing more to do with it now

      ShowDownloadProgress(0, 0, 0, 0);
      std::optional<DownloadItem> finished = downloads_.ById(id);
      if (finished) {
        finished->Serial = 0;
        finished->State = ItemState::kDone;
        const std::string key = item->ShareLink.empty() ? url : item->ShareLink;
        completed_.InsertUnlessHeld(0, key, *finished);  // HoldsLink, by the list's index
      }
      downloads_.RemoveById(id);
      events_.ItemFinished(finished ? *finished : *item);
    }
    completed_.Renumber();
    // Whether the run ends is decided under itemsMutex_, where StartItem and StartDownloads look
    // at runEnding_: an item they hand over before is seen here (another pass takes it, also in
    // a run that has transferred nothing yet); one they hand over after gets a run of its own.
    std::lock_guard<std::mutex> items(itemsMutex_);
    anotherPass = !stopped && !StopRequested() && NextItemLocked(failedThisRun).has_value();
    runEnding_ = !anotherPass;
  }

  const bool finishedNormally = transferring_ && !StopRequested();
  // Rows that waited for their turn in this run wait no more.
  for (const DownloadItem& left : downloads_.Items()) {
    if (left.Queued) downloads_.Update(left.Id, [](DownloadItem& stored) { stored.Queued = false; });
  }
  SetActiveItem(0);
  currentRowId_ = 0;
  transferring_ = false;
  runActive_ = false;
  SetRunState(finishedNormally ? RunState::kFinished : RunState::kStopped);
}

void DownloadService::ShowDownloadProgress(std::int64_t total, std::int64_t received,
                                           std::int64_t elapsedMs, std::int64_t transferBytes) {
  if (total <= 0 && received <= 0) {
    DownloadProgress last = progress_.Get();
    Draw(last.TotalSize, last.TotalSize, last.ElapsedMs, last.TotalSize, true);
    return;
  }
  bool draw = false;
  progress_.Update([&](DownloadProgress& snapshot) {
    snapshot.TotalSize = total > 0 ? total : 0;
    snapshot.ReceivedSize = received;
    snapshot.ElapsedMs = elapsedMs;
    snapshot.IntervalBytes = transferBytes;
    std::int64_t now = tick_();
    if (snapshot.LastRefreshTick == 0 || now - snapshot.LastRefreshTick >= 1000) {
      snapshot.LastRefreshTick = now;
      draw = true;
    }
  });
  if (draw) Draw(total, received, elapsedMs, transferBytes, false);
}

void DownloadService::Draw(std::int64_t total, std::int64_t received, std::int64_t elapsedMs,
                           std::int64_t transferBytes, bool final) {
  const std::uint64_t id = currentRowId_;
  if (id != 0) {
    downloads_.Update(id, [&](DownloadItem& item) {
      if (total > 0 || final) {
        item.TotalBytes = total > 0 ? total : 0;
        item.ReceivedBytes = final ? item.TotalBytes : received;
      } else {
        item.TotalBytes = kSizeNotAnnounced;
        item.ReceivedBytes = received;
      }
      item.State = final ? ItemState::kDone : ItemState::kRunning;
      item.Speed = final ? 0 : AverageSpeed(transferBytes, elapsedMs);
    });
  }
  ProgressSnapshot progress;
  progress.ItemId = id;
  progress.FileName = currentFileName_;
  progress.Total = total;
  progress.Received = received;
  progress.Speed = AverageSpeed(transferBytes, elapsedMs);
  progress.Final = final;
  events_.Progress(progress);
}

}  // namespace qitong::transfer

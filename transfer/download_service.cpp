// DownloadService: the download worker and its start/stop commands, and the progress display of
// the running download.
#include "transfer/download_service.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "core/text.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "share/direct_link.h"
#include "transfer/download_settings.h"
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

bool DownloadService::PauseBeforeRetry(Task& task, int pauseMs) {
  // Short steps, so that a stop of the run or of the item ends the pause at once.
  const std::int64_t end = platform::TickCount() + pauseMs;
  while (platform::TickCount() < end) {
    if (!transferring_ || StopRequested() || task.stopItem || task.abort.IsAborted()) {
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
      wake_.notify_all();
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

int DownloadService::ConnectionsPerFile(int perFile, int tasks) {
  tasks = std::max(1, tasks);
  return std::max(1, std::min(perFile, kMostRunConnections / tasks));
}

bool DownloadService::StartRunLocked(std::optional<std::set<std::uint64_t>> only) {
  if (worker_.joinable()) worker_.join();  // a finished run: returns at once
  stopRequested_ = false;
  {
    std::lock_guard<std::mutex> items(itemsMutex_);
    only_ = std::move(only);
    runEnding_ = false;
    failedThisRun_.clear();
    resolved_.clear();
    resolving_ = 0;
    aheadAbort_.Reset();
    busy_ = 0;
    tasks_.clear();
    const int tasks = std::clamp(switches_.DownloadTasks.load(), 1, kMostDownloadTasks);
    for (int i = 0; i < tasks; ++i) tasks_.push_back(std::make_unique<Task>());
  }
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
      wake_.notify_all();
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
  if (!runActive_) return;
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (task->activeId == id) {
      task->stopItem = true;
      task->abort.Abort();  // ends the transfer or the resolution that waits for the server
    }
  }
}

namespace {

// The link a row is fetched by: its share link, else its direct address.
const std::string& LinkOf(const DownloadItem& item) {
  return item.ShareLink.empty() ? item.DirectLink : item.ShareLink;
}

}  // namespace

void DownloadService::BeginItemLocked(Task& task, const DownloadItem& item) {
  // A row stopped on its own aborted the task's token; the run itself goes on, so the token is
  // made whole again (a stop of the whole run keeps it aborted: StopDownloads aborts every
  // task's token under itemsMutex_ after it set stopRequested_).
  if (!StopRequested()) task.abort.Reset();
  task.stopItem = false;
  task.activeId = item.Id;
  task.activeLink = LinkOf(item);
}

bool DownloadService::MayTakeLocked(const DownloadItem& item) const {
  if (item.Held) return false;
  // A failed item is tried once a run, unless it was started again meanwhile (it then waits).
  if (failedThisRun_.count(item.Id) != 0 && item.State == ItemState::kFailed) return false;
  for (const std::unique_ptr<Task>& task : tasks_) {
    if (task->activeId == 0) continue;
    if (task->activeId == item.Id || task->activeLink == LinkOf(item)) return false;
  }
  return !only_ || only_->count(item.Id) != 0;
}

std::optional<DownloadItem> DownloadService::NextItemLocked() {
  // The first item that may go, copied alone (not the whole list for every item).
  return downloads_.FirstMatching([&](const DownloadItem& item) { return MayTakeLocked(item); });
}

std::optional<DownloadItem> DownloadService::NextToResolveLocked() {
  // Rows the look-ahead holds an address for that can no longer be taken (held, deleted) give
  // their place to the next ones.
  for (auto it = resolved_.begin(); it != resolved_.end();) {
    const std::optional<DownloadItem> row = downloads_.ById(it->first);
    it = row && !row->Held ? std::next(it) : resolved_.erase(it);
  }
  if (resolved_.size() >= kResolveAhead) return std::nullopt;
  return downloads_.FirstMatching([&](const DownloadItem& item) {
    return !item.ShareLink.empty() && item.Id != resolving_ && resolved_.count(item.Id) == 0 &&
           MayTakeLocked(item);
  });
}

void DownloadService::ResolveAheadLoop() {
  net::ScopedAbortToken scope(&aheadAbort_);
  std::unique_lock<std::mutex> items(itemsMutex_);
  while (!runEnding_ && !StopRequested()) {
    const std::optional<DownloadItem> next = NextToResolveLocked();
    if (!next) {
      wake_.wait_for(items, std::chrono::milliseconds(100));
      continue;
    }
    resolving_ = next->Id;
    items.unlock();
    Resolved found;
    std::string scratchName;
    std::string scratchSize;
    found.url = resolve_(next->ShareLink, next->Password, scratchName, scratchSize,
                         found.errorText, found.unreachable);
    items.lock();
    resolving_ = 0;
    // An interrupted resolution says nothing of the link: the task resolves it itself.
    if (!aheadAbort_.IsAborted()) resolved_[next->Id] = std::move(found);
    wake_.notify_all();
  }
}

std::optional<DownloadService::Resolved> DownloadService::TakeResolved(std::uint64_t id) {
  std::unique_lock<std::mutex> items(itemsMutex_);
  while (resolving_ == id && !StopRequested()) {
    wake_.wait_for(items, std::chrono::milliseconds(50));
  }
  const auto found = resolved_.find(id);
  if (found == resolved_.end()) return std::nullopt;
  Resolved taken = std::move(found->second);
  resolved_.erase(found);
  wake_.notify_all();  // room for the look-ahead
  return taken;
}

void DownloadService::StopDownloads() {
  if (!runActive_) return;
  SetRunState(RunState::kStopping);
  stopRequested_ = true;
  transferring_ = false;
  std::lock_guard<std::mutex> items(itemsMutex_);
  // Ends the transfers and the resolutions that are waiting for the server.
  for (const std::unique_ptr<Task>& task : tasks_) task->abort.Abort();
  aheadAbort_.Abort();
  wake_.notify_all();
}

void DownloadService::WaitForRun() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

std::optional<DownloadItem> DownloadService::MarkFailed(std::uint64_t id, const std::string& reason,
                                                        const std::string& plainReason) {
  std::optional<DownloadItem> failed;
  downloads_.Update(id, [&](DownloadItem& stored) {
    stored.State = ItemState::kFailed;
    stored.FailureText = reason;
    stored.FailureReason = plainReason;
    stored.Speed = 0;
    failed = stored;
  });
  std::lock_guard<std::mutex> items(itemsMutex_);
  failedThisRun_.insert(id);
  return failed;
}

void DownloadService::FailItem(std::uint64_t id, const std::string& reason,
                               const std::string& plainReason) {
  if (const std::optional<DownloadItem> failed = MarkFailed(id, reason, plainReason)) {
    events_.ItemFailed(*failed);
  }
}

void DownloadService::RenameItemFor(Task& task, std::uint64_t id, const std::string& localName) {
  // The row names the file as it lies on disk, so that it says when the name had to change and
  // the completed list opens the right file.
  downloads_.Update(id, [&localName](DownloadItem& stored) {
    if (LocalFileNameUtf8(stored.FileName) != localName)
      stored.FileName = core::Utf8ToGbk(localName);
  });
  if (task.rowId == id) {
    if (std::optional<DownloadItem> renamed = downloads_.ById(id)) task.fileName = renamed->FileName;
  }
}

void DownloadService::SetRunState(RunState state) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  events_.RunStateChanged(state);
}

void DownloadService::DownloadWorker() {
  std::vector<Task*> tasks;
  {
    std::lock_guard<std::mutex> items(itemsMutex_);
    for (const std::unique_ptr<Task>& task : tasks_) tasks.push_back(task.get());
  }
  const int connections = ConnectionsPerFile(switches_.DownloadConnections,
                                             static_cast<int>(tasks.size()));
  std::vector<std::thread> others;
  for (std::size_t i = 1; i < tasks.size(); ++i) {
    others.emplace_back([this, task = tasks[i], connections] { TaskLoop(*task, connections); });
  }
  // One task takes each row as it comes, as a run always did; several have the links of the
  // next rows resolved ahead.
  std::thread ahead;
  if (tasks.size() > 1) ahead = std::thread([this] { ResolveAheadLoop(); });
  TaskLoop(*tasks.front(), connections);
  for (std::thread& other : others) other.join();
  if (ahead.joinable()) {
    aheadAbort_.Abort();
    {
      std::lock_guard<std::mutex> items(itemsMutex_);
      wake_.notify_all();
    }
    ahead.join();
  }
  {
    std::lock_guard<std::mutex> items(itemsMutex_);
    resolved_.clear();
  }
  completed_.Renumber();

  const bool finishedNormally = transferring_ && !StopRequested();
  // Rows that waited for their turn in this run wait no more.
  for (const DownloadItem& left : downloads_.Items()) {
    if (left.Queued) downloads_.Update(left.Id, [](DownloadItem& stored) { stored.Queued = false; });
  }
  transferring_ = false;
  runActive_ = false;
  SetRunState(finishedNormally ? RunState::kFinished : RunState::kStopped);
}

void DownloadService::TaskLoop(Task& task, int connections) {
  net::ScopedAbortToken scope(&task.abort);  // the resolver's requests stop with the row too
  std::unique_lock<std::mutex> items(itemsMutex_);
  while (!runEnding_ && !StopRequested()) {
    std::optional<DownloadItem> item = NextItemLocked();
    if (!item) {
      // Whether the run ends is decided under itemsMutex_, where StartItem and StartDownloads
      // look at runEnding_: an item they hand over before is seen here (also in a run that has
      // transferred nothing yet); one they hand over after gets a run of its own. While another
      // task still has a row, rows may come back (a retry) or be added: wait for it.
      if (busy_ == 0) {
        runEnding_ = true;
        wake_.notify_all();
        break;
      }
      wake_.wait_for(items, std::chrono::milliseconds(200));
      continue;
    }
    ++busy_;
    BeginItemLocked(task, *item);
    items.unlock();
    const bool stopped = RunItem(task, std::move(*item), connections);
    items.lock();
    task.activeId = 0;
    task.activeLink.clear();
    task.stopItem = false;
    --busy_;
    wake_.notify_all();
    if (stopped) break;
  }
}

bool DownloadService::RunItem(Task& task, DownloadItem item, int connections) {
  const std::uint64_t id = item.Id;
  // The row was stopped on its own: it stays, held, and the run goes on.
  const auto itemStopped = [this, id] {
    downloads_.Update(id, [](DownloadItem& stored) {
      if (stored.State == ItemState::kRunning) stored.State = ItemState::kStopped;
      stored.Queued = false;
      stored.Speed = 0;
      stored.Held = true;
    });
    return false;
  };
  if (StopRequested()) return true;
  if (item.SaveDir.empty()) {
    item.SaveDir = DefaultDownloadDir();
    const std::string dir = item.SaveDir;
    downloads_.Update(id, [&dir](DownloadItem& stored) { stored.SaveDir = dir; });
    EnsureDirectory(dir);
  } else if (!IsDirectory(item.SaveDir) && !EnsureDirectory(item.SaveDir)) {
    // A row's own folder is never swapped for another (the files of a tree would land flat in
    // the default folder): made again when it went away, else the row fails.
    FailItem(id, SaveDirUnusableText(item.SaveDir));
    return false;
  }

  std::string url;
  std::string errorText;
  std::string unreachable;
  const auto resolveNow = [&] {
    std::string scratchName;
    std::string scratchSize;
    errorText.clear();
    unreachable.clear();
    url = resolve_(item.ShareLink, item.Password, scratchName, scratchSize, errorText,
                   unreachable);
  };
  if (!item.ShareLink.empty()) {
    if (std::optional<Resolved> ahead = TakeResolved(id)) {
      url = std::move(ahead->url);
      errorText = std::move(ahead->errorText);
      unreachable = std::move(ahead->unreachable);
      // A link that gave no address ahead is asked once more now: the failure may have passed.
      if (url.empty() && !StopRequested() && !task.stopItem) resolveNow();
    } else {
      resolveNow();
    }
  } else {
    url = item.DirectLink;
  }
  // The item stays, whatever the resolver made of the interruption.
  if (StopRequested()) return true;
  if (downloads_.IndexOf(id) < 0) return false;  // deleted by the user meanwhile
  if (task.stopItem) return itemStopped();

  if (url.empty() && !unreachable.empty()) {
    // The share host could not be reached: the link is not known to be dead. The row stays
    // with the reason, to be tried again.
    FailItem(id, unreachable);
    return false;
  }
  if (url.empty()) {
    // The row stays with its reason, to be tried again or deleted by the user.
    if (const std::optional<DownloadItem> dead = MarkFailed(id, LinkDeadText(errorText))) {
      events_.LinkDead(*dead, errorText);
    }
    return false;
  }

  events_.ItemStarted(item);
  task.rowId = id;
  task.fileName = item.FileName;
  task.progress.Update([](DownloadProgress& snapshot) {
    std::int64_t tick = snapshot.LastRefreshTick;
    snapshot = DownloadProgress{};
    snapshot.LastRefreshTick = tick;
  });
  if (StopRequested()) return true;
  transferring_ = true;

  // The bytes go to a partial file of this download's own beside the final name; a file of the
  // same name that the program did not make is never written (the download takes
  // "name (n).ext" then), and only this download's own partial file is continued.
  const std::string source = item.ShareLink.empty() ? url : item.ShareLink;
  PartialFile file;
  const PrepareResult prepared =
      file.Prepare(item.SaveDir, LocalFileNameUtf8(item.FileName), source);
  if (prepared != PrepareResult::kReady) {
    // Another download of this row holds its partial file (the same list run by another
    // process): it is not started twice.
    FailItem(id, prepared == PrepareResult::kElsewhere ? ResultDownloadingElsewhere()
                                                       : ResultCannotOpenFile());
    return false;
  }
  RenameItemFor(task, id, file.FinalName());
  DownloadOptions options;
  options.connectTimeoutMs = timeouts_.connectTimeoutMs;
  options.stallTimeoutMs = timeouts_.stallTimeoutMs;
  options.abort = &task.abort;
  options.keepGoing = [this, &task] {
    return transferring_ && !StopRequested() && !task.stopItem;
  };
  const ProgressFunction progress = [this, &task](std::int64_t total, std::int64_t received,
                                                  std::int64_t elapsed, std::int64_t bytes) {
    ShowTaskProgress(task, total, received, elapsed, bytes);
  };
  PartsOptions parts = partsOptions_;
  parts.connections = connections;
  // A failure that may pass by itself (no answer, a dropped connection, a server error) is
  // tried again a few times after a growing pause, continuing the partial file.
  TransferOutcome outcome;
  bool whole = false;
  bool reopened = true;
  bool resolvedAgain = false;  // a share link's address that failed as stale was resolved again
  bool reprepare = false;
  for (int retry = 0;; ++retry) {
    if (retry > 0 || reprepare) {
      if (!reprepare && !PauseBeforeRetry(task, retry_.PauseMs(retry))) break;
      reprepare = false;
      // The partial file's record, written by the attempt before, says what can be kept.
      if (file.Prepare(item.SaveDir, LocalFileNameUtf8(item.FileName), source) !=
          PrepareResult::kReady) {
        reopened = false;
        break;
      }
    }
    const bool resumeNow = switches_.ResumeDownloads && file.ResumableBytes() > 0;
    std::string result =
        FetchInParts(item, file, switches_.ResumeDownloads, parts.connections,
                     parts.minPartBytes)
            ? DownloadInParts(url, file, progress, switches_.ResumeDownloads, options, parts)
            : DownloadToFile(url, file, progress, resumeNow ? file.ResumableBytes() : 0,
                             resumeNow, options);
    // A transfer ended by a stop (of the run or of the item) also answers "ok": its file is not
    // whole. (A stop of the item that comes once the transfer has ended keeps the file partial
    // too; the next start completes it with one request.)
    whole = result == "ok" && transferring_ && !StopRequested() && !task.stopItem;
    if (whole && !file.Finish()) {
      result = ResultWriteError();
      whole = false;
    }
    outcome = OutcomeOfDownloadResult(result, whole);
    // The address of a share link may have gone stale since it was resolved (ahead, or by the
    // parse of the text it came in): a refusal or a missing file has the link resolved again,
    // once, and the new address tried at once.
    if (outcome.Failed() && !item.ShareLink.empty() && !resolvedAgain &&
        (outcome.failure == FailureKind::kGone || outcome.failure == FailureKind::kRefused) &&
        transferring_ && !StopRequested() && !task.stopItem) {
      resolvedAgain = true;
      const std::string stale = url;
      resolveNow();
      if (!url.empty()) {
        reprepare = true;
        --retry;
        continue;
      }
      url = stale;
    }
    if (!outcome.Transient() || retry >= retry_.attempts || !transferring_ || StopRequested() ||
        task.stopItem) {
      break;
    }
  }
  if (whole) RenameItemFor(task, id, file.FinalName());
  if (!reopened) outcome = OutcomeOfDownloadResult(ResultCannotOpenFile(), false);

  if (!transferring_ || StopRequested()) {
    // The item stays in its place, with its partial file; what was drawn of it stays shown.
    downloads_.Update(id, [](DownloadItem& stored) {
      if (stored.State == ItemState::kRunning) stored.State = ItemState::kStopped;
      stored.Queued = false;
      stored.Speed = 0;
    });
    task.rowId = 0;
    return true;
  }
  if (!whole && task.stopItem) {
    task.rowId = 0;
    return itemStopped();
  }
  if (outcome.Failed()) {
    task.rowId = 0;
    FailItem(id, outcome.resultText, outcome.UserText());
    return false;
  }
  if (!outcome.Done()) {
    task.rowId = 0;
    return false;  // stopped otherwise: nothing more to do with it now
  }

  ShowTaskProgress(task, 0, 0, 0, 0);
  task.rowId = 0;
  std::optional<DownloadItem> finished = downloads_.ById(id);
  if (finished) {
    finished->Serial = 0;
    finished->State = ItemState::kDone;
    const std::string key = item.ShareLink.empty() ? url : item.ShareLink;
    completed_.InsertUnlessHeld(0, key, *finished);  // HoldsLink, by the list's index
  }
  downloads_.RemoveById(id);
  events_.ItemFinished(finished ? *finished : item);
  return false;
}

void DownloadService::ShowDownloadProgress(std::int64_t total, std::int64_t received,
                                           std::int64_t elapsedMs, std::int64_t transferBytes) {
  ShowTaskProgress(soloTask_, total, received, elapsedMs, transferBytes);
}

void DownloadService::ShowTaskProgress(Task& task, std::int64_t total, std::int64_t received,
                                       std::int64_t elapsedMs, std::int64_t transferBytes) {
  if (total <= 0 && received <= 0) {
    DownloadProgress last = task.progress.Get();
    Draw(task, last.TotalSize, last.TotalSize, last.ElapsedMs, last.TotalSize, true);
    return;
  }
  bool draw = false;
  DownloadProgress now;
  task.progress.Update([&](DownloadProgress& snapshot) {
    snapshot.TotalSize = total > 0 ? total : 0;
    snapshot.ReceivedSize = received;
    snapshot.ElapsedMs = elapsedMs;
    snapshot.IntervalBytes = transferBytes;
    std::int64_t tick = tick_();
    if (snapshot.LastRefreshTick == 0 || tick - snapshot.LastRefreshTick >= 1000) {
      snapshot.LastRefreshTick = tick;
      draw = true;
    }
    now = snapshot;
  });
  progress_.Update([&now](DownloadProgress& snapshot) { snapshot = now; });
  if (draw) Draw(task, total, received, elapsedMs, transferBytes, false);
}

void DownloadService::Draw(Task& task, std::int64_t total, std::int64_t received,
                           std::int64_t elapsedMs, std::int64_t transferBytes, bool final) {
  const std::uint64_t id = task.rowId;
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
  progress.FileName = task.fileName;
  progress.Total = total;
  progress.Received = received;
  progress.Speed = AverageSpeed(transferBytes, elapsedMs);
  progress.Final = final;
  // The figures of the whole run: every task that has a row, this one with its figures of now.
  // (The task list stays as it is while the run's threads run.)
  progress.RunTotal = total > 0 ? total : 0;
  progress.RunReceived = received;
  progress.RunSpeed = final ? 0 : progress.Speed;
  progress.RunningTasks = final ? 0 : 1;
  if (&task != &soloTask_) {
    for (const std::unique_ptr<Task>& other : tasks_) {
      if (other.get() == &task || other->rowId == 0) continue;
      const DownloadProgress figures = other->progress.Get();
      progress.RunTotal += figures.TotalSize;
      progress.RunReceived += figures.ReceivedSize;
      progress.RunSpeed += AverageSpeed(figures.IntervalBytes, figures.ElapsedMs);
      ++progress.RunningTasks;
    }
  }
  events_.Progress(progress);
}

}  // namespace qitong::transfer

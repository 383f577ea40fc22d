// DownloadService: the download worker and its start/stop commands, and the progress display of
// the running download.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "api/client.h"
#include "core/worker_thread.h"
#include "net/abort_token.h"
#include "transfer/item_list.h"
#include "transfer/parts_download.h"
#include "transfer/transfer_events.h"
#include "transfer/transfer_outcome.h"

namespace qitong::transfer {

// The direct address of a share link: fills `fileName` / `fileSize` when the pages name them and
// `errorText` when the resolution stops at one of its messages; empty text when it fails.
using ResolveFunction = std::function<std::string(
    const std::string& shareUrl, const std::string& password, std::string& fileName,
    std::string& fileSize, std::string& errorText)>;
// A ResolveFunction that also says why the share host could not be reached: `unreachable` (out)
// is share::UnreachableText of the walk ("无法连接服务（连接被拒绝）" and the like), empty when the
// pages answered.
using ReasonedResolveFunction = std::function<std::string(
    const std::string& shareUrl, const std::string& password, std::string& fileName,
    std::string& fileSize, std::string& errorText, std::string& unreachable)>;

// Time limits of each transfer: set-up, and the longest time without a byte.
struct DownloadTimeouts {
  int connectTimeoutMs = 30000;
  int stallTimeoutMs = 30000;
};

// Works through `downloads` from the top on a thread of its own: resolves each item's share link
// (or takes its direct link), downloads into its save directory (resuming a partial file when
// the switch ResumeDownloads is set; over up to DownloadConnections connections when the server
// answers ranges and the file is not small, DownloadInParts), moves each finished item to the
// top of `completed` (unless a completed item already holds its link) and renumbers `completed`
// after each pass. An item whose transfer fails, or whose link cannot be resolved (LinkDead),
// stays in `downloads`, failed with its reason, with its partial file; the run goes on with the
// next item, and the next run (or StartItem) tries it again. Held items (StopItem) are left out.
//
// What happens is told to `events` (DownloadEvents); the service knows nothing of how a front end
// shows it. Thread rules: StartDownloads, StopDownloads, StartItem, StopItem, RunActive and
// WaitForRun may be called from any thread except the worker's. Transferring() is true while a
// transfer of the run is under way or finishing. The lists and `events` must outlive the
// service; the destructor stops a running worker and waits for it (so `events` must not block
// then).
class DownloadService {
 public:
  DownloadService(DownloadList& downloads, DownloadList& completed, DownloadEvents& events,
                  const api::TransferSwitches& switches);
  ~DownloadService();
  DownloadService(const DownloadService&) = delete;
  DownloadService& operator=(const DownloadService&) = delete;

  // Replaces the resolver (default: the direct-link resolver of share links) and the time
  // limits. Call while no run is active.
  void SetResolver(ResolveFunction resolve);
  // The same with a resolver that tells why the share host could not be reached: such an item
  // fails with that reason (ItemFailed) instead of being a dead link (LinkDead).
  void SetResolver(ReasonedResolveFunction resolve);
  void SetTimeouts(DownloadTimeouts timeouts);
  // How a file is split over connections (the number of connections itself is the switch
  // DownloadConnections, read for each file). Call while no run is active.
  void SetPartsOptions(PartsOptions options);
  // How often and after what pauses a transient failure (no answer, a dropped connection, a
  // server error) is tried again before the item fails. Call while no run is active.
  void SetRetryPolicy(RetryPolicy policy);
  // Replaces the clock of the once-a-second progress refresh (default: platform::TickCount).
  // Call while no run is active.
  void SetTickSource(std::function<std::int64_t()> tick);

  // "开始任务": starts a run over every item (held items are released) unless the list is empty,
  // a transfer is running or a run started earlier has not ended yet (one whose worker found
  // nothing more to take counts as ended: the new run follows it). A run that StartItem started
  // for some items only is widened to every item instead. True when a run was started or
  // widened.
  bool StartDownloads();
  // "开始此任务" and "重试": the item `id` is taken up again: a failure is forgotten (the item
  // waits again) and a hold is released. A run under way takes it in its turn; without one (or
  // when its worker found nothing more to take), a run is started for this item alone (the other
  // items keep waiting). False when the item is not in the list or the list cannot start now.
  bool StartItem(std::uint64_t id);
  // "停止此任务": the item is held, left out of runs until StartItem or StartDownloads. When it
  // is the item being resolved or transferred, that ends within about a second (the partial file
  // stays, the item is stopped) and the run goes on with the next item.
  void StopItem(std::uint64_t id);
  // "停止任务": ends the running transfer within about a second (also while the server sends
  // nothing, and while a link is still being resolved); the item stays first with its partial
  // file. Does nothing when no run is active.
  void StopDownloads();
  // True from StartDownloads until the worker has ended its run.
  bool RunActive() const { return runActive_.load(); }
  // True while a file of the run is being transferred or finishing; false once a stop was asked.
  bool Transferring() const { return transferring_.load(); }
  // Blocks until the current run (if any) has ended.
  void WaitForRun();

  // The progress routine of the running transfer (worker thread): remembers the figures in
  // the progress snapshot and draws at most once per 1,000 ms; a call with total and received
  // both 0 draws the last remembered figures at once (the final refresh).
  void ShowDownloadProgress(std::int64_t total, std::int64_t received, std::int64_t elapsedMs,
                            std::int64_t transferBytes);

  // The figures of the running download kept between progress refreshes.
  struct DownloadProgress {
    std::int64_t TotalSize = 0;        // bytes of the whole file, 0 when unknown
    std::int64_t ReceivedSize = 0;     // bytes of the file received so far (kept ones included)
    std::int64_t ElapsedMs = 0;        // time spent on this download
    std::int64_t IntervalBytes = 0;    // bytes received since the last display refresh
    std::int64_t LastRefreshTick = 0;  // platform::TickCount() of the last display refresh
  };
  // The snapshot of the last progress call (any thread).
  DownloadProgress Progress() const { return progress_.Get(); }

 private:
  // Starts the worker; `only` limits the run to those items. threadMutex_ held.
  bool StartRunLocked(std::optional<std::set<std::uint64_t>> only);
  void DownloadWorker();
  // The first item of the list the worker takes up now (held items, items failed in this run
  // and items outside only_ are passed over). itemsMutex_ held.
  std::optional<DownloadItem> NextItemLocked(const std::set<std::uint64_t>& failedThisRun);
  // The worker takes up item `id` (0: none); a stop asked for the item before is forgotten.
  void SetActiveItem(std::uint64_t id);
  bool ItemStopRequested() const { return itemStopRequested_.load(); }
  void Draw(std::int64_t total, std::int64_t received, std::int64_t elapsedMs,
            std::int64_t transferBytes, bool final);
  void SetRunState(RunState state);
  // The item fails with `reason` (kept in the list, not tried again in this run); the failed
  // item, nullopt when it is no longer in the list.
  // `plainReason`: the reason in plain words (FailureReason), when known.
  std::optional<DownloadItem> MarkFailed(std::uint64_t id, const std::string& reason,
                                         std::set<std::uint64_t>& failedThisRun,
                                         const std::string& plainReason = {});
  // MarkFailed, told as a failure.
  void FailItem(std::uint64_t id, const std::string& reason,
                std::set<std::uint64_t>& failedThisRun, const std::string& plainReason = {});
  // The item's file name becomes `localName` (UTF-8) when it names another file.
  void RenameItemFor(std::uint64_t id, const std::string& localName);
  bool StopRequested() const { return stopRequested_.load(); }
  // Waits `pauseMs` before a retry; false as soon as the run or the item is stopped.
  bool PauseBeforeRetry(int pauseMs);

  DownloadList& downloads_;
  DownloadList& completed_;
  DownloadEvents& events_;
  const api::TransferSwitches& switches_;
  ReasonedResolveFunction resolve_;
  std::function<std::int64_t()> tick_;
  DownloadTimeouts timeouts_;
  PartsOptions partsOptions_;
  RetryPolicy retry_;

  std::mutex threadMutex_;
  std::thread worker_;
  std::atomic<bool> runActive_{false};
  std::atomic<bool> transferring_{false};
  core::Guarded<DownloadProgress> progress_;
  std::atomic<bool> stopRequested_{false};
  net::AbortToken abort_;
  std::atomic<std::uint64_t> currentRowId_{0};
  std::string currentFileName_;  // worker thread only
  std::mutex stateMutex_;        // one run-state event at a time, in order

  std::mutex itemsMutex_;                        // guards the three below
  std::optional<std::set<std::uint64_t>> only_;  // a run for these items alone
  bool runEnding_ = false;      // the worker found nothing more to take: the run is ending
  std::uint64_t activeId_ = 0;  // the item being resolved or transferred
  std::atomic<bool> itemStopRequested_{false};  // StopItem asked for the active item
};

}  // namespace qitong::transfer

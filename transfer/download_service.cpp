// DownloadService: the download worker and its start/stop commands, and the progress display of
// the running download.
#include "transfer/download_service.h"

#include <optional>
#include <set>

#include "core/text.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "share/direct_link.h"
#include "transfer/download_queue.h"
#include "transfer/download_row.h"
#include "transfer/download_to_file.h"
#include "transfer/format_size.h"
#include "transfer/local_paths.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

std::string DefaultResolve(const std::string& shareUrl, const std::string& password,
                           std::string& fileName, std::string& fileSize, std::string& errorText) {
  return share::ResolveDirectLink(shareUrl, password, fileName, fileSize, errorText);
}

}  // namespace

DownloadService::DownloadService(RowList& downloads, RowList& completed, TransferUi& ui,
                                 const api::TransferSwitches& switches)
    : downloads_(downloads),
      completed_(completed),
      ui_(ui),
      switches_(switches),
      resolve_(DefaultResolve),
      tick_(platform::TickCount) {}

DownloadService::~DownloadService() {
  StopDownloads();
  WaitForRun();
}

void DownloadService::SetResolver(ResolveFunction resolve) {
  resolve_ = resolve ? std::move(resolve) : ResolveFunction(DefaultResolve);
}

void DownloadService::SetTimeouts(DownloadTimeouts timeouts) { timeouts_ = timeouts; }

void DownloadService::SetTickSource(std::function<std::int64_t()> tick) {
  tick_ = tick ? std::move(tick) : std::function<std::int64_t()>(platform::TickCount);
}

bool DownloadService::StartDownloads() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (downloads_.Empty() || transferring_ || runActive_) return false;
  if (worker_.joinable()) worker_.join();  // a finished run: returns at once
  stopRequested_ = false;
  abort_.Reset();
  runActive_ = true;
  ui_.SetDownloadCommands(false, true);
  worker_ = std::thread([this] { DownloadWorker(); });
  return true;
}

void DownloadService::StopDownloads() {
  if (!runActive_) return;
  ui_.SetDownloadCommands(false, false);
  stopRequested_ = true;
  transferring_ = false;
  abort_.Abort();  // ends a transfer or a resolution that is waiting for the server
}

void DownloadService::WaitForRun() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void DownloadService::DownloadWorker() {
  net::ScopedAbortToken scope(&abort_);  // the resolver's requests stop with the run too
  std::set<std::uint64_t> failedThisRun;
  auto nextRow = [&]() -> std::optional<ListRow> {
    for (ListRow& row : downloads_.Rows()) {
      if (failedThisRun.count(row.Id) == 0) return std::move(row);
    }
    return std::nullopt;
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
      std::optional<ListRow> row = nextRow();
      if (!row) break;
      const std::uint64_t id = row->Id;
      const std::string name = row->Cell(DownloadColumn::kFileName);
      const std::string link = row->Cell(DownloadColumn::kShareLink);
      const std::string password = row->Cell(DownloadColumn::kPassword);
      std::string dir = row->Cell(DownloadColumn::kSaveDir);
      if (dir.empty() || !IsDirectory(dir)) {
        dir = DefaultDownloadDir();
        downloads_.SetCellById(id, DownloadColumn::kSaveDir, dir);
        EnsureDirectory(dir);
      }

      std::string url;
      std::string errorText;
      if (!link.empty()) {
        std::string scratchName;
        std::string scratchSize;
        url = resolve_(link, password, scratchName, scratchSize, errorText);
      } else {
        url = row->Cell(DownloadColumn::kDirectLink);
      }
      if (StopRequested()) {
        stopped = true;  // the row stays, whatever the resolver made of the interruption
        break;
      }
      if (downloads_.IndexOf(id) < 0) continue;  // deleted by the user meanwhile

      if (url.empty()) {
        ui_.DownloadLinkDead(link, password, errorText);
        downloads_.RemoveById(id);
        ShowTabCount(ui_, 1, downloads_);
        continue;
      }

      ui_.SetStatusText(StatusPart::kState, "正在下载"_gbk);
      ui_.SetStatusText(StatusPart::kFileName, name);
      currentRowId_ = id;
      currentFileName_ = name;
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

      const std::string file = LocalFileOf(dir, name);
      const bool resume = FileExists(file) && switches_.ResumeDownloads;
      const std::int64_t offset = resume ? std::max<std::int64_t>(0, platform::FileSize(file)) : 0;
      DownloadOptions options;
      options.connectTimeoutMs = timeouts_.connectTimeoutMs;
      options.stallTimeoutMs = timeouts_.stallTimeoutMs;
      options.abort = &abort_;
      options.keepGoing = [this] { return transferring_ && !StopRequested(); };
      std::string result = DownloadToFile(
          url, file,
          [this](std::int64_t total, std::int64_t received, std::int64_t elapsed,
                 std::int64_t bytes) { ShowDownloadProgress(total, received, elapsed, bytes); },
          offset, resume, options);

      if (!transferring_ || StopRequested()) {
        stopped = true;  // the row stays first, with its partial file
        break;
      }
      if (result != "ok") {
        downloads_.SetCellById(id, DownloadColumn::kProgress, result);
        failedThisRun.insert(id);
        ui_.DownloadFailed(name, result);
        continue;
      }

      ShowDownloadProgress(0, 0, 0, 0);
      ui_.PlaySound(SoundId::kDownloaded);
      std::optional<ListRow> finished = downloads_.RowById(id);
      if (finished) {
        std::vector<std::string> cells = finished->Cells;
        cells[DownloadColumn::kSerial].clear();
        const std::string key = link.empty() ? url : link;
        completed_.InsertUnlessContaining(0, DownloadColumn::kShareLink, key, true,
                                          std::move(cells));
      }
      downloads_.RemoveById(id);
      ShowTabCount(ui_, 2, completed_);
      ShowTabCount(ui_, 1, downloads_);
    }
    completed_.Renumber(DownloadColumn::kSerial);
    anotherPass = !stopped && transferring_ && !StopRequested() && nextRow().has_value();
  }

  const bool finishedNormally = transferring_ && !StopRequested();
  ui_.SetStatusText(StatusPart::kState, finishedNormally ? "下载完成"_gbk : "已停止"_gbk);
  currentRowId_ = 0;
  transferring_ = false;
  ShowTabCount(ui_, 1, downloads_);
  ShowTabCount(ui_, 2, completed_);
  runActive_ = false;
  ui_.SetDownloadCommands(true, false);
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
  const bool known = total > 0;
  std::string sizes =
      (known || final ? FormatSize(total) : "未知"_gbk) + "/" + FormatSize(received);
  ui_.SetStatusText(StatusPart::kSizes, sizes);
  ui_.SetStatusTip(StatusPart::kSizes, std::to_string(total) + "/" + std::to_string(received));
  const std::int64_t speed = AverageSpeed(transferBytes, elapsedMs);
  ui_.SetStatusText(StatusPart::kSpeed, FormatSize(speed) + "/s");

  const std::uint64_t id = currentRowId_;
  if (id != 0) {
    if (known) {
      downloads_.SetCellById(id, DownloadColumn::kFileSize, FormatSize(total));
      downloads_.SetCellById(id, DownloadColumn::kProgress, PercentText(received, total));
    } else if (final) {
      downloads_.SetCellById(id, DownloadColumn::kFileSize, FormatSize(0));
      downloads_.SetCellById(id, DownloadColumn::kProgress, "100%");
    } else {
      downloads_.SetCellById(id, DownloadColumn::kFileSize, "未知"_gbk);
      downloads_.SetCellById(id, DownloadColumn::kProgress, FormatSize(received));
    }
  }
  ProgressView view;
  view.fileName = currentFileName_;
  view.total = total;
  view.received = received;
  view.speed = speed;
  view.final = final;
  ui_.ProgressShown(view);
}

}  // namespace qitong::transfer

// AppState: the one process-wide record of the client, and its release at exit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qitong::core {

// A value of type T that several threads read and write as a whole under a lock.
template <typename T>
class Guarded {
 public:
  T Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void Set(const T& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = value;
  }
  // Runs `change(value)` under the lock, for read-modify-write.
  template <typename F>
  void Update(F&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The figures of the running download that the worker keeps between progress reports.
struct DownloadProgress {
  std::int64_t TotalSize = 0;        // bytes of the whole file, 0 when unknown
  std::int64_t ReceivedSize = 0;     // bytes of the file received so far (kept ones included)
  std::int64_t ElapsedMs = 0;        // time spent on this download
  std::int64_t IntervalBytes = 0;    // bytes received since the last display refresh
  std::int64_t LastRefreshTick = 0;  // platform::TickCount() of the last display refresh
};

// Owns at most one worker thread (the upload worker). Start and RequestStop/Join may be called
// from any thread; the worker's function gets a stop flag to poll and must return soon after it
// is set (threads are never killed). The destructor stops and joins a running worker.
class WorkerThreadSlot {
 public:
  WorkerThreadSlot() = default;
  WorkerThreadSlot(const WorkerThreadSlot&) = delete;
  WorkerThreadSlot& operator=(const WorkerThreadSlot&) = delete;
  ~WorkerThreadSlot();

  // Starts `work` on a new thread unless a worker is running; false when one is (nothing
  // started). A finished worker that was not joined yet is joined first.
  bool Start(std::function<void(const std::atomic<bool>& stopRequested)> work);

  // True from a successful Start until the worker's function has returned (the "handle is not
  // 0" test).
  bool Running() const;

  // Asks the running worker to end; returns at once.
  void RequestStop();

  // Waits until the worker has ended. Must not be called from the worker itself (it then returns
  // without waiting).
  void Join();

 private:
  mutable std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
};

// The process-wide state. Texts are code page 936.
// Threads: the plain texts and SelectedDiskRow are used only on the user-interface thread
// (RunDir is set once at start-up, before any worker exists, and may be read anywhere after).
// The flags and numbers that workers share are atomics; ProgressSnapshot is guarded by a lock;
// UploadThread is shared through its own lock.
struct AppState {
  std::string RunDir;           // directory of the executable, ending in one "/"
  std::string SessionUser;      // user text of the current session
  std::string SessionCookie;    // cookie text sent to the account host
  int SelectedDiskRow = -1;     // 0-based row of the disk list under the context menu; -1: none
  std::string CurrentFolderId;  // folder whose content the disk list shows
  std::string FolderListJson;   // subfolders of the current folder ("FolderNum", "FolderList")
  std::string FileListJson;     // files of the current folder ("FileNum", "FileList")

  std::atomic<bool> ResumeDownloads{false};      // 选择框_启动断点续载
  std::atomic<bool> SmartKeExtension{false};     // 选择框_智能处理ke扩展名
  std::atomic<bool> UseFixedDownloadDir{false};  // 选择框_固定下载储存位置

  std::atomic<bool> DownloadRunning{false};  // true while the download worker runs
  std::atomic<int> CurrentDownloadRow{0};    // row of the download list being worked on
  Guarded<DownloadProgress> ProgressSnapshot;

  WorkerThreadSlot UploadThread;  // the upload worker; not Running() when none runs
};

// The one AppState of the process (created on first use, thread-safe).
AppState& App();

// Exit routine: stops and joins the upload worker, asks a running download worker to stop, and
// empties the texts. Writes nothing to disk. Safe to call more than once.
void ReleaseAppState();

}  // namespace qitong::core

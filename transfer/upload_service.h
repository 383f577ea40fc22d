// UploadService: the upload list's rows, the upload worker, and the cooperative cancel of a
// running upload.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/service_result.h"
#include "core/worker_thread.h"
#include "net/abort_token.h"
#include "transfer/item_list.h"
#include "transfer/transfer_events.h"
#include "transfer/upload_file.h"

namespace qitong::transfer {

// Largest file admitted for upload: 100 x 1,024 x 1,024 bytes (the smallest is 1 byte).
inline constexpr std::int64_t kMaxUploadBytes = 104857600;

// A local file left out, and why (code page 936): "文件不存在", "不是普通文件", "空文件",
// "超过100MB", UnreadableFileText, or (for a folder's files) that its disk folder could not be
// made, that the folder cannot be read, or that a symbolic link leads out of the folder.
struct RefusedUpload {
  std::string Path;
  std::string Reason;
};

// Why a file of `size` bytes (platform::FileSize of `path`: -1 when missing or not a regular
// file) is not admitted for upload; empty when it is. An admitted size is also opened for reading
// (a file without read permission is refused with UnreadableFileText).
std::string UploadRefusalReason(const std::string& path, std::int64_t size);

// One upload: the file and folder, the session cookie, where to tell how far it is; the answer as
// code-936 JSON (empty when the request failed).
using UploadFunction =
    std::function<std::string(const std::string& path, const std::string& folderId,
                              const std::string& cookie, const UploadProgressFunction& progress)>;

// The upload window's list and worker. The service owns its worker thread (at most one runs)
// and uploads every waiting item from the top, in passes until none is left (items added
// meanwhile are taken by a later pass), each into the folder recorded in it.
//
// Thread rules: AddUploadFiles, StartUpload, Uploading, CancelUpload and WaitForUpload are called
// from the user-interface thread (or the command line's main thread); the worker changes the
// items and tells `events` from its own thread. The list and `events` must outlive the service;
// the destructor cancels a running upload and waits for it. While a file is sent the worker
// refreshes its item's SentBytes and Speed and tells ItemProgress, at most once a second and
// once more when the file's last byte is out.
class UploadService {
 public:
  // `client` gives the session cookie (read when an upload starts); it must outlive the service.
  UploadService(UploadList& uploads, UploadEvents& events, const api::Client& client);
  ~UploadService();
  UploadService(const UploadService&) = delete;
  UploadService& operator=(const UploadService&) = delete;

  // Replaces the upload routine (default: UploadFile). Call while no upload runs.
  void SetUploader(UploadFunction upload);
  // Replaces the millisecond clock that paces the progress refreshes and measures the speed
  // (default: platform::TickCount). Call while no upload runs.
  void SetTick(std::function<std::int64_t()> tick);

  // Appends a waiting item for every path of `paths` (full paths separated by CR LF) whose file
  // holds 1 to kMaxUploadBytes bytes; the others (missing, empty, directories, too large) are
  // skipped and, when `refused` is given, appended to it with the reason. `folderId` is the
  // folder shown when the files were added. Returns the items added.
  int AddUploadFiles(const std::string& paths, const std::string& folderId,
                     std::vector<RefusedUpload>* refused = nullptr);
  // The same for the one file `path`, whatever its name holds (CR LF too). True when added.
  bool AddUploadFile(const std::string& path, const std::string& folderId,
                     std::vector<RefusedUpload>* refused = nullptr);

  // "开始上传": starts the worker unless one runs (RunState kRunning). The session cookie is read
  // here. True when started.
  bool StartUpload();
  // True from StartUpload until the worker has ended.
  bool Uploading() const;

  // Ends a running upload: the request in flight is aborted, the item being sent is stopped, the
  // worker ends (RunState kStopped) and is waited for (no thread is killed). Items not yet sent
  // stay waiting. Nothing happens when no upload runs.
  void CancelUpload();

  // Blocks until the running worker (if any) has ended on its own.
  void WaitForUpload();

 private:
  void UploadWorker(const std::atomic<bool>& stopRequested, const std::string& cookie);
  // The progress function of one upload of `item` (a file of `size` bytes), pacing its refreshes.
  UploadProgressFunction ProgressOf(const UploadItem& item, std::int64_t size);

  UploadList& uploads_;
  UploadEvents& events_;
  const api::Client& client_;
  UploadFunction upload_;
  std::function<std::int64_t()> tick_;
  core::WorkerThreadSlot thread_;
  net::AbortToken abort_;
  std::string whyNoAnswer_;  // the default routine's word on its last empty answer (worker)
};

}  // namespace qitong::transfer

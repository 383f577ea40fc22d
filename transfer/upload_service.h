// UploadService: the upload list's rows, the upload worker, and the cooperative cancel of a
// running upload.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "api/client.h"
#include "api/service_result.h"
#include "core/worker_thread.h"
#include "net/abort_token.h"
#include "transfer/item_list.h"
#include "transfer/transfer_events.h"

namespace qitong::transfer {

// Largest file admitted for upload: 100 x 1,024 x 1,024 bytes (the smallest is 1 byte).
inline constexpr std::int64_t kMaxUploadBytes = 104857600;

// One upload: the file and folder, the session cookie; the answer as code-936 JSON (empty when
// the request failed).
using UploadFunction = std::function<std::string(
    const std::string& path, const std::string& folderId, const std::string& cookie)>;

// The upload window's list and worker. The service owns its worker thread (at most one runs)
// and uploads every waiting item from the top, in passes until none is left (items added
// meanwhile are taken by a later pass), each into the folder recorded in it.
//
// Thread rules: AddUploadFiles, StartUpload, Uploading, CancelUpload and WaitForUpload are called
// from the user-interface thread (or the command line's main thread); the worker changes the
// items and tells `events` from its own thread. The list and `events` must outlive the service;
// the destructor cancels a running upload and waits for it.
class UploadService {
 public:
  // `client` gives the session cookie (read when an upload starts); it must outlive the service.
  UploadService(UploadList& uploads, UploadEvents& events, const api::Client& client);
  ~UploadService();
  UploadService(const UploadService&) = delete;
  UploadService& operator=(const UploadService&) = delete;

  // Replaces the upload routine (default: UploadFile). Call while no upload runs.
  void SetUploader(UploadFunction upload);

  // Appends a waiting item for every path of `paths` (full paths separated by CR LF) whose file
  // holds 1 to kMaxUploadBytes bytes; others (missing, empty, directories, too large) are
  // skipped without a message. `folderId` is the folder shown when the files were added.
  // Returns the items added.
  int AddUploadFiles(const std::string& paths, const std::string& folderId);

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

  UploadList& uploads_;
  UploadEvents& events_;
  const api::Client& client_;
  UploadFunction upload_;
  core::WorkerThreadSlot thread_;
  net::AbortToken abort_;
};

}  // namespace qitong::transfer

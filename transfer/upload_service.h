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
#include "transfer/row_list.h"
#include "transfer/transfer_ui.h"

namespace qitong::transfer {

// Largest file admitted for upload: 100 x 1,024 x 1,024 bytes (the smallest is 1 byte).
inline constexpr std::int64_t kMaxUploadBytes = 104857600;

// Row states (code page 936).
std::string UploadWaitingText();                          // 等待上传
std::string UploadRunningText();                          // 正在上传
std::string UploadUnknownText();                          // 上传异常，未知状态
std::string UploadCancelledText();                        // 上传已取消
std::string UploadSizeOutOfRangeText(std::int64_t size);  // 文件尺寸超出范围(size)

// One upload: the file and folder, the session cookie; the answer as code-936 JSON (empty when
// the request failed).
using UploadFunction = std::function<std::string(
    const std::string& path, const std::string& folderId, const std::string& cookie)>;

// The upload window's list and worker. The service owns its worker thread (at most one runs)
// and uploads every row "等待上传" from the top, in passes until none is left (rows
// added meanwhile are taken by a later pass), each into the folder recorded in its row.
//
// Thread rules: AddUploadFiles, StartUpload, Uploading, CancelUpload, RequestClose and
// WaitForUpload are called from the user-interface thread (or the command line's main thread);
// the worker writes the rows and calls `ui` from its own thread. The list and `ui` must outlive
// the service; the destructor cancels a running upload and waits for it.
class UploadService {
 public:
  // `client` gives the session cookie (read when an upload starts); it must outlive the service.
  UploadService(RowList& uploads, TransferUi& ui, const api::Client& client);
  ~UploadService();
  UploadService(const UploadService&) = delete;
  UploadService& operator=(const UploadService&) = delete;

  // Replaces the upload routine (default: UploadFile). Call while no upload runs.
  void SetUploader(UploadFunction upload);

  // What the service made of one upload's answer (ReadUploadAnswer), for each row sent: its
  // full path and the result, called on the worker thread after the row shows it. Call while no
  // upload runs.
  using ResultSink = std::function<void(const std::string& path, const api::Result<api::Done>&)>;
  void SetResultSink(ResultSink sink);

  // Appends a row "等待上传" for every path of `paths` (full paths separated by CR LF) whose file
  // holds 1 to kMaxUploadBytes bytes; others (missing, empty, directories, too large) are
  // skipped without a message. `folderId` is the folder shown when the files were added.
  // Returns the rows added.
  int AddUploadFiles(const std::string& paths, const std::string& folderId);

  // "开始上传": starts the worker unless one runs; disables the button. The session cookie is
  // read here. True when started.
  bool StartUpload();
  // True from StartUpload until the worker has ended.
  bool Uploading() const;

  // Ends a running upload: the request in flight is aborted, the row being sent says
  // "上传已取消", the worker ends and is waited for (no thread is killed). Rows not yet sent
  // stay "等待上传". Nothing happens when no upload runs.
  void CancelUpload();

  // The window's close request: true when the window may close. While uploading, asks
  // "还有上传任务未完成，是否终止上传?" (Yes/No); Yes cancels the upload and allows the close, No
  // refuses it and the upload goes on.
  bool RequestClose();

  // Blocks until the running worker (if any) has ended on its own.
  void WaitForUpload();

 private:
  void UploadWorker(const std::atomic<bool>& stopRequested, const std::string& cookie);

  RowList& uploads_;
  TransferUi& ui_;
  const api::Client& client_;
  UploadFunction upload_;
  ResultSink resultSink_;
  core::WorkerThreadSlot thread_;
  net::AbortToken abort_;
};

}  // namespace qitong::transfer

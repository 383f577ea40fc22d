// UploadService: the upload list's rows, the upload worker, and the cooperative cancel of a
// running upload.
#include "transfer/upload_service.h"

#include <cstdio>

#include "api/answer_reading.h"
#include "core/text.h"
#include "net/headers.h"
#include "platform/file_system.h"
#include "transfer/download_row.h"
#include "transfer/format_size.h"
#include "transfer/local_paths.h"
#include "transfer/upload_file.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

std::string UploadWaitingText() { return "等待上传"_gbk; }
std::string UploadRunningText() { return "正在上传"_gbk; }
std::string UploadUnknownText() { return "上传异常，未知状态"_gbk; }
std::string UploadCancelledText() { return "上传已取消"_gbk; }
std::string UploadSizeOutOfRangeText(std::int64_t size) {
  return "文件尺寸超出范围("_gbk + std::to_string(size) + ")";
}

UploadService::UploadService(RowList& uploads, TransferUi& ui, const api::Client& client)
    : uploads_(uploads), ui_(ui), client_(client), upload_(UploadFile) {}

UploadService::~UploadService() { CancelUpload(); }

void UploadService::SetUploader(UploadFunction upload) {
  upload_ = upload ? std::move(upload) : UploadFunction(UploadFile);
}

void UploadService::SetResultSink(ResultSink sink) { resultSink_ = std::move(sink); }

int UploadService::AddUploadFiles(const std::string& paths, const std::string& folderId) {
  int added = 0;
  for (const std::string& path : net::SplitHeaderLines(paths)) {
    std::int64_t size = platform::FileSize(path);  // -1: missing or not a regular file
    if (size <= 0 || size > kMaxUploadBytes) continue;
    uploads_.AppendNumbered({std::string(), FileNameOfPath(path, true), FormatSize(size),
                             UploadWaitingText(), DirectoryOfPath(path), folderId});
    ++added;
  }
  return added;
}

bool UploadService::StartUpload() {
  if (thread_.Running()) return false;
  abort_.Reset();
  const std::string cookie = client_.Cookie();
  ui_.SetUploadButtonEnabled(false);
  bool started =
      thread_.Start([this, cookie](const std::atomic<bool>& stop) { UploadWorker(stop, cookie); });
  if (!started) ui_.SetUploadButtonEnabled(true);
  return started;
}

bool UploadService::Uploading() const { return thread_.Running(); }

void UploadService::CancelUpload() {
  if (!thread_.Running()) {
    thread_.Join();
    return;
  }
  thread_.RequestStop();
  abort_.Abort();
  thread_.Join();
}

bool UploadService::RequestClose() {
  if (!Uploading()) return true;
  if (!ui_.AskYesNo("还有上传任务未完成，是否终止上传?"_gbk, "提示"_gbk, MessageIcon::kWarning)) {
    return false;
  }
  CancelUpload();
  return true;
}

void UploadService::WaitForUpload() { thread_.Join(); }

void UploadService::UploadWorker(const std::atomic<bool>& stopRequested,
                                 const std::string& cookie) {
  net::ScopedAbortToken scope(&abort_);
  bool cancelled = false;
  while (!cancelled) {
    bool found = false;
    for (const ListRow& row : uploads_.Rows()) {
      if (stopRequested) {
        cancelled = true;
        break;
      }
      if (row.Cell(UploadColumn::kState) != UploadWaitingText()) continue;
      found = true;
      uploads_.SetCellById(row.Id, UploadColumn::kState, UploadRunningText());
      int index = uploads_.IndexOf(row.Id);
      if (index < 0) continue;  // the row went away meanwhile
      ui_.ShowUploadRow(index);
      const std::string path =
          WithTrailingSlash(row.Cell(UploadColumn::kFilePath)) + row.Cell(UploadColumn::kFileName);
      const std::int64_t size = platform::FileSize(path);
      if (size < 1 || size > kMaxUploadBytes) {
        uploads_.SetCellById(row.Id, UploadColumn::kState, UploadSizeOutOfRangeText(size));
        continue;
      }
      // A file that cannot be read fails here, without asking the service: the upload routine
      // would give the same empty answer as a service that cannot be reached.
      if (std::FILE* readable = platform::OpenFile(path, "rb")) {
        std::fclose(readable);
      } else {
        uploads_.SetCellById(row.Id, UploadColumn::kState, UploadUnknownText());
        continue;
      }
      std::string answer = upload_(path, row.Cell(UploadColumn::kFolderId), cookie);
      if (stopRequested || abort_.IsAborted()) {
        uploads_.SetCellById(row.Id, UploadColumn::kState, UploadCancelledText());
        cancelled = true;
        break;
      }
      // The upload routine gives no status: an empty answer is the only sign of no answer.
      const api::Result<api::Done> result = api::ReadUploadAnswer(answer, answer.empty() ? 0 : 200);
      if (result || result.Error().Refused()) {
        uploads_.SetCellById(row.Id, UploadColumn::kState,
                             result ? result->Message : result.Error().Message);
        ui_.PlaySound(SoundId::kUploaded);
      } else {
        uploads_.SetCellById(row.Id, UploadColumn::kState, UploadUnknownText());
      }
      if (resultSink_) resultSink_(path, result);
    }
    if (!found) break;
  }
  if (cancelled) return;  // the window is closing: no refresh, no button to enable
  ui_.RefreshDiskBrowser();
  ui_.SetUploadButtonEnabled(true);
}

}  // namespace qitong::transfer

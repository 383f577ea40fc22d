// UploadService: the upload list's rows, the upload worker, and the cooperative cancel of a
// running upload.
#include "transfer/upload_service.h"

#include <cstdio>

#include "api/answer_reading.h"
#include "net/headers.h"
#include "platform/file_system.h"
#include "transfer/local_paths.h"
#include "transfer/upload_file.h"

namespace qitong::transfer {

UploadService::UploadService(UploadList& uploads, UploadEvents& events, const api::Client& client)
    : uploads_(uploads), events_(events), client_(client), upload_(UploadFile) {}

UploadService::~UploadService() { CancelUpload(); }

void UploadService::SetUploader(UploadFunction upload) {
  upload_ = upload ? std::move(upload) : UploadFunction(UploadFile);
}

int UploadService::AddUploadFiles(const std::string& paths, const std::string& folderId) {
  int added = 0;
  for (const std::string& path : net::SplitHeaderLines(paths)) {
    std::int64_t size = platform::FileSize(path);  // -1: missing or not a regular file
    if (size <= 0 || size > kMaxUploadBytes) continue;
    UploadItem item;
    item.FileName = FileNameOfPath(path, true);
    item.SizeBytes = size;
    item.Directory = DirectoryOfPath(path);
    item.FolderId = folderId;
    uploads_.AppendNumbered(std::move(item));
    ++added;
  }
  return added;
}

bool UploadService::StartUpload() {
  if (thread_.Running()) return false;
  abort_.Reset();
  const std::string cookie = client_.Cookie();
  events_.RunStateChanged(RunState::kRunning);
  bool started =
      thread_.Start([this, cookie](const std::atomic<bool>& stop) { UploadWorker(stop, cookie); });
  if (!started) events_.RunStateChanged(RunState::kFinished);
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

void UploadService::WaitForUpload() { thread_.Join(); }

void UploadService::UploadWorker(const std::atomic<bool>& stopRequested,
                                 const std::string& cookie) {
  net::ScopedAbortToken scope(&abort_);
  const auto settle = [this](std::uint64_t id, ItemState state, std::string message) {
    std::optional<UploadItem> settled;
    uploads_.Update(id, [&](UploadItem& item) {
      item.State = state;
      item.Message = std::move(message);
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
      uploads_.Update(listed.Id, [](UploadItem& item) { item.State = ItemState::kRunning; });
      const int index = uploads_.IndexOf(listed.Id);
      if (index < 0) continue;  // the item went away meanwhile
      events_.ItemStarted(index, listed);
      const std::string path = LocalFileOf(listed);
      const std::int64_t size = platform::FileSize(path);
      if (size < 1 || size > kMaxUploadBytes) {
        settle(listed.Id, ItemState::kFailed, UploadSizeOutOfRangeText(size));
        continue;
      }
      // A file that cannot be read fails here, without asking the service: the upload routine
      // would give the same empty answer as a service that cannot be reached.
      if (std::FILE* readable = platform::OpenFile(path, "rb")) {
        std::fclose(readable);
      } else {
        settle(listed.Id, ItemState::kFailed, UploadUnknownText());
        continue;
      }
      std::string answer = upload_(path, listed.FolderId, cookie);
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
        settled = settle(listed.Id, ItemState::kFailed,
                         result.Error().Refused() ? result.Error().Message : UploadUnknownText());
      }
      if (settled) events_.ItemAnswered(*settled, result);
    }
    if (!found) break;
  }
  events_.RunStateChanged(cancelled ? RunState::kStopped : RunState::kFinished);
}

}  // namespace qitong::transfer

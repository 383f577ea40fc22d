// ReadFolderInParallel: the folder page, the details of its folders and the file pages, a few
// requests at a time on the listing workers, put together on the calling thread in page order.
#include "api/parallel_listing.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "api/disk_request.h"
#include "api/file_listing.h"
#include "api/folder_listing.h"
#include "api/folder_operations.h"
#include "api/listing_workers.h"
#include "net/abort_token.h"

namespace qitong::api {

namespace {

enum class Asked { kFolderPage, kFolderInfo, kFilePage };

// One answer as a worker brings it back.
struct WorkerAnswer {
  Asked kind = Asked::kFolderPage;
  std::size_t index = 0;  // the folder entry (kFolderInfo) or the page number (kFilePage)
  std::string text;
  Reply reply;
};

// What a listing shares with the requests it has handed to the workers; they keep it alive, so
// a request that starts after the listing has returned finds it and is dropped.
struct AnswerBox {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<WorkerAnswer> answers;
  bool closed = false;  // the listing has ended: a request not yet started is not made
  int running = 0;      // requests started and not yet answered
};

// How often the calling thread looks at its abort token while it waits for answers (the
// requests under way watch the token themselves and end at once).
constexpr auto kAbortLook = std::chrono::milliseconds(20);

using RequestCall = std::string (*)(const std::string& what, const std::string& cookie,
                                    Reply* reply);

std::string FolderPageCall(const std::string& path, const std::string& cookie, Reply* reply) {
  return GetAccountPage(path, cookie, reply);
}
std::string FolderInfoCall(const std::string& id, const std::string& cookie, Reply* reply) {
  return GetFolderInfo(id, cookie, reply);
}
std::string FilePageCall(const std::string& body, const std::string& cookie, Reply* reply) {
  return PostDiskTask(body, cookie, reply);
}

class ParallelListing {
 public:
  ParallelListing(std::string_view folderId, std::string_view cookie, const ListingOptions& options,
                  const RowsCallback& onRows,
                  const std::function<void(const std::vector<DiskRow>&)>& onFoldersComplete)
      : folderId_(folderId),
        cookie_(cookie),
        maxInFlight_(std::clamp(options.MaxInFlight, 1, kListingWorkers)),
        pagesAhead_(std::max(1, options.FilePagesAhead)),
        onRows_(onRows),
        onFoldersComplete_(onFoldersComplete),
        token_(net::CurrentAbortToken()),
        paging_(content_.Report) {
    content_.FolderId = folderId_;
  }

  FolderContent Run() {
    for (;;) {
      if (Aborted()) break;
      GiveFinalRows();
      if (Finished() || Aborted()) break;
      AskWhatIsAllowed();
      std::deque<WorkerAnswer> arrived;
      {
        std::unique_lock<std::mutex> lock(box_->mutex);
        box_->changed.wait_for(lock, kAbortLook, [this] { return !box_->answers.empty(); });
        arrived.swap(box_->answers);
      }
      for (WorkerAnswer& answer : arrived) Take(std::move(answer));
    }
    const bool cut = !Finished();
    Close();
    if (cut) CompleteCut();
    return Result();
  }

 private:
  bool Aborted() const { return token_ != nullptr && token_->IsAborted(); }

  bool Finished() const {
    return folderPageTaken_ && foldersGiven_ == fields_.size() && paging_.Ended() &&
           pagesGiven_ == paging_.PageCount();
  }

  // Pages asked and not yet taken by the paging stay below the allowance: one, or `ahead` after
  // a full page.
  bool MayAskFilePage(int ahead) const {
    if (paging_.Ended()) return false;
    const int outstanding = nextPage_ - paging_.Next();
    const bool full = paging_.Next() > 1 && paging_.LastCount() >= kFullFilePage;
    return outstanding < (full ? ahead : 1);
  }

  // The folder page first; then the next file page; then the folder details, whose rows come
  // first in the list; then, once the folder page has come, file pages as far ahead as allowed.
  void AskWhatIsAllowed() {
    while (inFlight_ < maxInFlight_) {
      if (!folderPageAsked_) {
        folderPageAsked_ = true;
        Send(Asked::kFolderPage, 0, &FolderPageCall, FolderPagePath(folderId_));
        continue;
      }
      if (MayAskFilePage(1)) {
        AskNextFilePage();
        continue;
      }
      if (folderPageTaken_) {
        // Entries without an ID have their (empty) fields already and cost no request.
        while (nextInfo_ < fields_.size() && fields_[nextInfo_]) ++nextInfo_;
        if (nextInfo_ < fields_.size()) {
          const std::size_t entry = nextInfo_++;
          Send(Asked::kFolderInfo, entry, &FolderInfoCall, page_.Entries[entry].Id);
          continue;
        }
      }
      // Until the folder page has come, its details are not known: file pages further ahead
      // would take the places (and the connections being opened) the details need first.
      if (folderPageTaken_ && MayAskFilePage(pagesAhead_)) {
        AskNextFilePage();
        continue;
      }
      break;
    }
  }

  void AskNextFilePage() {
    const int page = nextPage_++;
    Send(Asked::kFilePage, static_cast<std::size_t>(page), &FilePageCall,
         FilePageBody(folderId_, page));
  }

  void Send(Asked kind, std::size_t index, RequestCall call, std::string what) {
    ++inFlight_;
    RunOnListingWorker(
        [box = box_, token = token_, cookie = cookie_, kind, index, call, what = std::move(what)] {
          {
            std::lock_guard<std::mutex> lock(box->mutex);
            if (box->closed) return;
            ++box->running;
          }
          WorkerAnswer answer;
          answer.kind = kind;
          answer.index = index;
          {
            net::ScopedAbortToken scope(token);
            answer.text = call(what, cookie, &answer.reply);
          }
          std::lock_guard<std::mutex> lock(box->mutex);
          box->answers.push_back(std::move(answer));
          --box->running;
          box->changed.notify_all();
        });
  }

  void Take(WorkerAnswer answer) {
    --inFlight_;
    ListingReport& r = content_.Report;
    switch (answer.kind) {
      case Asked::kFolderPage:
        TakeFolderPageReply(r, answer.reply);
        page_ = ReadFolderPage(answer.text);
        r.FolderMarkerFound = page_.MarkerFound;
        fields_.assign(page_.Entries.size(), std::nullopt);
        for (std::size_t i = 0; i < page_.Entries.size(); ++i) {
          if (page_.Entries[i].Id.empty()) fields_[i] = FolderInfoFields{};
        }
        folderPageTaken_ = true;
        break;
      case Asked::kFolderInfo:
        ++r.FolderInfoRequests;
        fields_[answer.index] = ReadFolderInfoFields(answer.text);
        if (!fields_[answer.index]->Read) ++r.FolderInfoFailures;
        break;
      case Asked::kFilePage:
        if (paging_.Ended()) {
          ++r.FilePagesBeyondEnd;
          break;
        }
        early_.emplace(static_cast<int>(answer.index), std::move(answer));
        for (auto it = early_.find(paging_.Next()); it != early_.end();
             it = early_.find(paging_.Next())) {
          WorkerAnswer page = std::move(it->second);
          early_.erase(it);
          if (!paging_.Take(std::move(page.text), page.reply.Status)) break;
        }
        if (paging_.Ended()) {
          r.FilePagesBeyondEnd += static_cast<int>(early_.size());
          early_.clear();
        }
        break;
    }
  }

  // Gives `onRows_` what has become final since the last call: folder rows whose details and
  // those of every folder before them are in, then, once every folder row is out, the rows of
  // the pages the paging has listed. Rows are made only for a caller that takes them.
  void GiveFinalRows() {
    if (!folderPageTaken_) return;
    const bool wantFolderRows = onRows_ || onFoldersComplete_;
    std::vector<DiskRow> rows;
    while (foldersGiven_ < fields_.size() && fields_[foldersGiven_]) {
      if (wantFolderRows) {
        // As FolderEntries reads the entry from the whole document.
        FolderSource one;
        one.Page.Entries.push_back(page_.Entries[foldersGiven_]);
        one.Fields.push_back(*fields_[foldersGiven_]);
        for (DiskRow& row : FolderRows(FolderSourceEntries(one))) {
          if (onFoldersComplete_) folderRows_.push_back(row);
          if (onRows_) rows.push_back(std::move(row));
        }
      }
      ++foldersGiven_;
    }
    if (foldersGiven_ < fields_.size()) {
      if (!rows.empty() && onRows_) onRows_(rows);
      return;
    }
    if (!foldersComplete_) {
      foldersComplete_ = true;
      if (onFoldersComplete_) onFoldersComplete_(folderRows_);
      folderRows_.clear();
    }
    if (!onRows_) {
      pagesGiven_ = paging_.PageCount();
      return;
    }
    for (; pagesGiven_ < paging_.PageCount(); ++pagesGiven_) {
      const std::size_t from = pagesGiven_ == 0 ? 0 : paging_.PageEnd(pagesGiven_ - 1);
      const std::span<const FileEntry> page(paging_.Entries());
      for (DiskRow& row : FileRows(page.subspan(from, paging_.PageEnd(pagesGiven_) - from))) {
        rows.push_back(std::move(row));
      }
    }
    if (!rows.empty()) onRows_(rows);
  }

  // Drops the requests not yet started and waits for those under way (an abort ends them at
  // once); what they bring is not used.
  void Close() {
    std::unique_lock<std::mutex> lock(box_->mutex);
    box_->closed = true;
    box_->changed.wait(lock, [this] { return box_->running == 0; });
    for (const WorkerAnswer& answer : box_->answers) {
      if (answer.kind == Asked::kFilePage && paging_.Ended()) ++content_.Report.FilePagesBeyondEnd;
    }
    box_->answers.clear();
  }

  // An aborted listing: what was not read counts as a request that failed, as in an aborted
  // sequential listing.
  void CompleteCut() {
    ListingReport& r = content_.Report;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i]) continue;
      ++r.FolderInfoRequests;
      ++r.FolderInfoFailures;
      fields_[i] = FolderInfoFields{};
    }
    if (!paging_.Ended()) paging_.Take({}, 0);
  }

  FolderContent Result() {
    FolderSource& read = content_.FolderRead;
    read.Fields.reserve(fields_.size());
    for (const auto& f : fields_) read.Fields.push_back(f.value_or(FolderInfoFields{}));
    read.Page = std::move(page_);
    content_.Folders = FolderSourceEntries(read);
    content_.Files = paging_.TakeEntries();
    return std::move(content_);
  }

  const std::string folderId_;
  const std::string cookie_;
  const int maxInFlight_;
  const int pagesAhead_;
  const RowsCallback& onRows_;
  const std::function<void(const std::vector<DiskRow>&)>& onFoldersComplete_;
  const net::AbortToken* token_;
  std::shared_ptr<AnswerBox> box_ = std::make_shared<AnswerBox>();
  int inFlight_ = 0;  // asked and not yet taken

  FolderContent content_;

  bool folderPageAsked_ = false;
  bool folderPageTaken_ = false;
  FolderPage page_;
  std::vector<std::optional<FolderInfoFields>> fields_;  // per entry, once read
  std::size_t nextInfo_ = 0;      // the next entry whose details may be asked
  std::size_t foldersGiven_ = 0;  // folder rows given to onRows_
  bool foldersComplete_ = false;
  std::vector<DiskRow> folderRows_;

  FilePaging paging_;
  int nextPage_ = 1;                   // the next page to ask
  std::map<int, WorkerAnswer> early_;  // pages answered before the paging reached them
  std::size_t pagesGiven_ = 0;         // listed pages whose rows onRows_ has had
};

}  // namespace

FolderContent ReadFolderInParallel(
    std::string_view folderId, std::string_view cookie, const ListingOptions& options,
    const RowsCallback& onRows,
    const std::function<void(const std::vector<DiskRow>&)>& onFoldersComplete) {
  return ParallelListing(folderId, cookie, options, onRows, onFoldersComplete).Run();
}

}  // namespace qitong::api

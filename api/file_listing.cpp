// ListFiles: task 5 pages until the first page without entries.
#include "api/file_listing.h"

#include <vector>

#include "api/disk_answer.h"
#include "api/disk_request.h"
#include "api/listing_text.h"
#include "core/json_object.h"
#include "core/text.h"

namespace qitong::api {

using core::literals::operator""_gbk;

// Reads a folder's files by asking numbered pages one at a time until an answer ends the run, then
// merges the kept answers into one JSON document. ListFiles loops: FilePageBody builds the request
// for FilePaging's next page, and Take either keeps the parsed answer and moves on or records in
// the report why the paging ended. FileListDocument then copies the entries under one running
// index.
std::string FilePageBody(std::string_view folderId, int page) {
  const std::string id = folderId.empty() ? std::string("-1") : std::string(folderId);
  return "task=5&folder_id=" + FormValue(id) + "&pg=" + std::to_string(page);
}

FilePaging::FilePaging(ListingReport& report) : report_(report) {
  // FilesComplete starts false and just one branch of Take sets it, so every other ending leaves
  // it false.
  report_.FilesComplete = false;
  report_.FilesRefused = false;
  report_.FileEndMessage.clear();
}

bool FilePaging::Take(std::string answer, int status) {
  ListingReport& r = report_;
  ++r.FilePageRequests;
  r.LastFilePageStatus = status;
  core::JsonObject doc = ParseAnswer(answer);
  const int k = doc.Count("text");
  if (k < 1) {
    // The tests run from the outside in: whether a reply came, whether it is a JSON object, and
    // only then what status it carries. An absent reply thus gets its own message instead of the
    // one for unreadable content.
    if (status == 0) {
      r.FileEndMessage = "服务器没有响应"_gbk;
    } else if (doc.TypeOf({}) != core::kJsonTypeObject) {
      r.FileEndMessage = "服务器返回的内容无法识别"_gbk;
    } else if (AnswerStatus(doc) == "0") {
      r.FilesRefused = true;
      r.FileEndMessage = AnswerMessage(doc);
      if (r.FileEndMessage.empty()) r.FileEndMessage = "服务器拒绝了请求"_gbk;
    } else {
      r.FilesComplete = true;
    }
    ended_ = true;
    return false;
  }
  // The raw texts are compared, and only with the page directly before. If pages 1 and 2 are
  // identical, page 1 alone is listed, FilePageRequests is 2 and FilesComplete stays false.
  if (next_ > 1 && answer == previousAnswer_) {
    r.FileEndMessage = "服务器重复返回同一页"_gbk;
    ended_ = true;
    return false;
  }
  pages_.push_back(std::move(doc));
  previousAnswer_ = std::move(answer);
  lastCount_ = k;
  ++next_;
  return true;
}

std::string FilePaging::Document() const { return FileListDocument(pages_); }

std::string FileListDocument(const std::vector<core::JsonObject>& pages) {
  int total = 0;
  for (const core::JsonObject& doc : pages) total += doc.Count("text");

  core::JsonObject out;
  SetTextMember(out, "FileNum", std::to_string(total));
  // One empty object per file is laid out first, so that each "FileList[w]" path below names an
  // existing element.
  std::string emptyObjects = "[";
  for (int i = 0; i < total; ++i) emptyObjects += i == 0 ? "{}" : ",{}";
  out.SetMember("FileList", emptyObjects + "]", true);

  // Runs on across pages while i restarts: with pages of 2 and 1 entries, text[0] of the second
  // page becomes FileList[2].
  int w = 0;
  for (const core::JsonObject& doc : pages) {
    const int k = doc.Count("text");
    for (int i = 0; i < k; ++i) {
      const std::string from = "text[" + std::to_string(i) + "]";
      const std::string to = "FileList[" + std::to_string(w) + "].";
      SetTextMember(out, to + "id", MemberText(doc, from + ".id"));
      SetTextMember(out, to + "name_all", MemberText(doc, from + "['name_all']"));
      SetTextMember(out, to + "size", MemberText(doc, from + ".size"));
      SetTextMember(out, to + "time", MemberText(doc, from + ".time"));
      SetTextMember(out, to + "des", MemberText(doc, from + "['is_des']"));
      ++w;
    }
  }
  return out.ToJson();
}

std::string ListFiles(std::string_view folderId, std::string_view cookie, ListingReport* report) {
  ListingReport scratch;
  ListingReport& r = report != nullptr ? *report : scratch;
  const std::string requestCookie(cookie);

  FilePaging paging(r);
  // Each Take either ends the paging or raises Next(), so no page number is asked twice.
  while (!paging.Ended()) {
    Reply reply;
    std::string answer = PostDiskTask(FilePageBody(folderId, paging.Next()), requestCookie, &reply);
    paging.Take(std::move(answer), reply.Status);
  }
  return paging.Document();
}

}  // namespace qitong::api

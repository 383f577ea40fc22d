// ListFiles: task 5 pages until the first page without entries.
#include "api/file_listing.h"

#include <cmath>
#include <utility>
#include <vector>

#include "api/disk_answer.h"
#include "api/disk_request.h"
#include "api/listing_text.h"
#include "core/json_number.h"
#include "core/json_object.h"
#include "core/json_path.h"
#include "core/json_scan.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "platform/codepage.h"

namespace qitong::api {

using core::literals::operator""_gbk;

namespace {

// A scanned value as MemberText gives it from a parsed tree, then as the document stores it.
std::string ScannedText(const core::AsciiJsonScan& scan, core::AsciiJsonScan::Ref value) {
  switch (scan.Kind(value)) {
    case core::JsonKind::String: {
      const std::string_view token = scan.Token(value);
      if (scan.IsPlainString(value)) return StoredText(token.substr(1, token.size() - 2));
      // A text the code-936 conversion wrote reads back from the document as itself, so only
      // the cut at a zero character is left of what storing it does.
      const std::u16string units = scan.Text(value);
      return platform::Utf16ToCp936(std::u16string_view(units).substr(0, units.find(u'\0')));
    }
    case core::JsonKind::Boolean:
      return std::string(scan.Token(value));
    case core::JsonKind::Number: {
      const double number = core::DecimalToDouble(scan.Token(value));
      std::string json = std::isfinite(number) ? core::JsNumberText(number) : "null";
      if (json.find_first_of(".eE") == std::string::npos) return json;
      return core::Number13gText(number);
    }
    default:
      return {};
  }
}

// ReadFilePage without a tree: false when the answer is not ASCII JSON whose root is an object
// with a "text" array of at least one element (the tree reads every other form).
bool ScanFilePage(std::string_view answer, std::vector<FileEntry>& entries) {
  core::AsciiJsonScan scan;
  if (!scan.Scan(answer)) return false;
  using Ref = core::AsciiJsonScan::Ref;
  const Ref text = scan.Member(scan.Root(), "text");
  if (scan.Kind(text) != core::JsonKind::Array || scan.Count(text) < 1) return false;
  const std::size_t count = scan.Count(text);
  entries.reserve(count);
  Ref element = scan.Element(text, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) element = scan.Next(element);
    FileEntry& entry = entries.emplace_back();
    if (scan.Kind(element) != core::JsonKind::Object) continue;  // its members read as nothing
    entry.Id = ScannedText(scan, scan.Member(element, "id"));
    entry.Name = ScannedText(scan, scan.Member(element, "name_all"));
    entry.Size = ScannedText(scan, scan.Member(element, "size"));
    entry.Time = ScannedText(scan, scan.Member(element, "time"));
    entry.HasDescription = ScannedText(scan, scan.Member(element, "is_des"));
  }
  return true;
}

// Appends `text` to a document being written, as SetTextMember stores it and ToJson writes it.
void AppendQuoted(std::string_view text, std::string& out) {
  bool plain = true;
  for (const char c : text) plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  std::u16string quoted;
  core::AppendJsonQuoted(platform::Cp936ToUtf16(text), quoted);
  out += platform::Utf16ToCp936(quoted.substr(0, quoted.find(u'\0')));
}

}  // namespace

// Reads a folder's files by asking numbered pages one at a time until an answer ends the run, then
// merges the kept answers into one JSON document. ListFiles loops: FilePageBody builds the request
// for FilePaging's next page, and Take either keeps the parsed answer and moves on or records in
// the report why the paging ended. FileListDocument then copies the entries under one running
// index.
std::string FilePageBody(std::string_view folderId, int page) {
  const std::string id = folderId.empty() ? std::string("-1") : std::string(folderId);
  return "task=5&folder_id=" + FormValue(id) + "&pg=" + std::to_string(page);
}

bool ReadFilePage(std::string_view answer, std::vector<FileEntry>& entries) {
  entries.clear();
  if (ScanFilePage(answer, entries)) return true;
  entries.clear();
  const core::JsonObject doc = ParseAnswer(answer);
  if (doc.Count("text") < 1) return false;
  entries = FilePageEntries(doc);
  return true;
}

std::vector<FileEntry> FilePageEntries(const core::JsonObject& page) {
  std::vector<FileEntry> entries;
  const int k = page.Count("text");
  if (k < 1) return entries;
  entries.reserve(static_cast<std::size_t>(k));
  // text[i].<member>: the first step read once, the index and the member set per read.
  std::vector<core::JsonPathStep> steps(3);
  steps[0].name = u"text";
  auto read = [&](std::u16string_view member) {
    steps[2].name = std::u16string(member);
    return StoredText(MemberText(page, core::JsonSteps(steps)));
  };
  for (int i = 0; i < k; ++i) {
    steps[1] = core::IndexStep(i);
    FileEntry& entry = entries.emplace_back();
    entry.Id = read(u"id");
    entry.Name = read(u"name_all");
    entry.Size = read(u"size");
    entry.Time = read(u"time");
    entry.HasDescription = read(u"is_des");
  }
  return entries;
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
  std::vector<FileEntry> page;
  if (!ReadFilePage(answer, page)) {
    const core::JsonObject doc = ParseAnswer(answer);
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
  if (next_ > 1 && answer == previousAnswer_) {
    r.FileEndMessage = "服务器重复返回同一页"_gbk;
    ended_ = true;
    return false;
  }
  lastCount_ = static_cast<int>(page.size());
  entries_.insert(entries_.end(), std::make_move_iterator(page.begin()),
                  std::make_move_iterator(page.end()));
  pageEnds_.push_back(entries_.size());
  previousAnswer_ = std::move(answer);
  ++next_;
  return true;
}

std::string FileListDocument(const std::vector<FileEntry>& files) {
  std::string out = "{\"FileNum\":\"" + std::to_string(files.size()) + "\",\"FileList\":[";
  bool first = true;
  for (const FileEntry& file : files) {
    out += first ? "{\"id\":" : ",{\"id\":";
    first = false;
    AppendQuoted(file.Id, out);
    out += ",\"name_all\":";
    AppendQuoted(file.Name, out);
    out += ",\"size\":";
    AppendQuoted(file.Size, out);
    out += ",\"time\":";
    AppendQuoted(file.Time, out);
    out += ",\"des\":";
    AppendQuoted(file.HasDescription, out);
    out += '}';
  }
  out += "]}";
  return out;
}

std::vector<FileEntry> ListFileEntries(std::string_view folderId, std::string_view cookie,
                                       ListingReport* report) {
  ListingReport scratch;
  ListingReport& r = report != nullptr ? *report : scratch;
  const std::string requestCookie(cookie);

  FilePaging paging(r);
  while (!paging.Ended()) {
    Reply reply;
    std::string answer = PostDiskTask(FilePageBody(folderId, paging.Next()), requestCookie, &reply);
    paging.Take(std::move(answer), reply.Status);
  }
  return paging.TakeEntries();
}

std::string ListFiles(std::string_view folderId, std::string_view cookie, ListingReport* report) {
  return FileListDocument(ListFileEntries(folderId, cookie, report));
}

}  // namespace qitong::api

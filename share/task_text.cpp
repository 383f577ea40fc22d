// The share-text parser: pasted text of share links, folder shares and plain addresses turned
// into task rows.
#include "share/task_text.h"

#include <optional>

#include "api/service_settings.h"
#include "core/json_object.h"
#include "core/text.h"
#include "net/abort_token.h"
#include "share/direct_link.h"
#include "share/ke_extension.h"
#include "share/plain_address.h"
#include "share/shared_folder.h"

namespace qitong::share {

using core::literals::operator""_gbk;

namespace {

// Lone LFs become CR LF; CR LF pairs and lone CRs stay as they are.
std::string WithCrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

// The parse stops when the caller's token or the thread's own token is pulled.
bool Cancelled(const net::AbortToken* cancel) {
  if (cancel != nullptr && cancel->IsAborted()) return true;
  const net::AbortToken* current = net::CurrentAbortToken();
  return current != nullptr && current->IsAborted();
}

TaskRow MakeRow(std::string name, std::string size, std::string shareLink, std::string password,
                std::string directLink, bool smartKeExtension) {
  TaskRow row;
  // The name is final before its type is taken from it.
  row.Name = TrimKeExtension(name, smartKeExtension);
  row.Type = core::FileExtension(row.Name);
  row.Size = std::move(size);
  row.ShareLink = std::move(shareLink);
  row.Password = std::move(password);
  row.DirectLink = std::move(directLink);
  row.Checked = true;
  return row;
}

}  // namespace

std::vector<std::string> SplitTaskLines(std::string_view text) {
  // CR never occurs inside a two-byte character, so the joins may search bytes; ReplaceText
  // keeps to character boundaries anyway.
  std::string joined = core::ReplaceText(WithCrLfLines(text), "\r\n" + "："_gbk, ":");
  joined = core::ReplaceText(joined, "\r\n" + "密码:"_gbk, "密码:"_gbk);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < joined.size()) {
    size_t end = joined.find("\r\n", start);
    if (end == std::string::npos) end = joined.size();
    if (end > start) lines.push_back(joined.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TaskLineKind ClassifyTaskLine(std::string_view line, std::string_view shareDomain) {
  if (shareDomain.empty()) return TaskLineKind::kPlainAddress;
  const std::string domain(shareDomain);
  if (core::FindText(line, domain + "/i", 1, true) > 0) return TaskLineKind::kFileShare;
  if (core::FindText(line, domain + "/b", 1, true) > 0) return TaskLineKind::kFolderShare;
  return TaskLineKind::kPlainAddress;
}

void SplitLinkAndPassword(std::string_view line, std::string& link, std::string& password) {
  const std::string marker = "密码:"_gbk;
  if (core::FindText(line, marker) > 0) {
    link = core::TextBefore(line, marker);
    password = core::TextAfterLast(line, marker);
  } else {
    link = std::string(line);
    password.clear();
  }
}

std::vector<TaskRow> ParseTaskText(std::string_view text, bool smartKeExtension,
                                   const TaskRowSink& onRow, const net::AbortToken* cancel) {
  // Every request made below, however deep, watches `cancel`.
  std::optional<net::ScopedAbortToken> scope;
  if (cancel != nullptr) scope.emplace(cancel);

  const std::string shareDomain = api::ShareDomain();
  const std::string shareBase = api::ShareBase();
  core::JsonObject listing;
  std::vector<TaskRow> rows;

  // A row is kept only when its requests were not cut short by a cancel.
  auto emit = [&](TaskRow row) {
    if (Cancelled(cancel)) return false;
    if (onRow) onRow(row);
    rows.push_back(std::move(row));
    return true;
  };

  for (const std::string& line : SplitTaskLines(text)) {
    if (Cancelled(cancel)) break;
    switch (ClassifyTaskLine(line, shareDomain)) {
      case TaskLineKind::kFileShare: {
        std::string link, password, name, size, errorText;
        SplitLinkAndPassword(line, link, password);
        bool noAnswer = false;
        std::string direct = ResolveDirectLink(link, password, name, size, errorText, &noAnswer);
        TaskRow row =
            MakeRow(std::move(name), std::move(size), link, password, direct, smartKeExtension);
        if (direct.empty()) row.Failure = ResolveFailure(errorText, noAnswer);
        if (!emit(std::move(row))) return rows;
        break;
      }
      case TaskLineKind::kFolderShare: {
        std::string link, password;
        SplitLinkAndPassword(line, link, password);
        std::string folderName;
        listing.Parse(ListSharedFolder(link, password, &folderName));
        const int count = listing.Count("text");
        for (int k = 0; k < count; ++k) {
          if (Cancelled(cancel)) return rows;
          const std::string item = "text[" + std::to_string(k) + "]";
          std::string name = listing.GetText(item + "['name_all']");
          std::string size = listing.GetText(item + ".size");
          // The file's own share page, over HTTPS as every other request to the share host.
          std::string shareLink = shareBase + "/" + listing.GetText(item + ".id");
          std::string fileName, fileSize, errorText;
          bool noAnswer = false;
          std::string direct =
              ResolveDirectLink(shareLink, {}, fileName, fileSize, errorText, &noAnswer);
          TaskRow row = MakeRow(std::move(name), std::move(size), std::move(shareLink), {}, direct,
                                smartKeExtension);
          row.Folder = folderName;
          if (direct.empty()) row.Failure = ResolveFailure(errorText, noAnswer);
          if (!emit(std::move(row))) return rows;
        }
        break;
      }
      case TaskLineKind::kPlainAddress: {
        const std::string headerName = FileNameFromHeaders(line);
        std::string name = PlainAddressName(line, headerName, TimestampText());
        if (!emit(MakeRow(std::move(name), "未知"_gbk, {}, {}, line, smartKeExtension))) {
          return rows;
        }
        break;
      }
    }
  }
  return rows;
}

}  // namespace qitong::share

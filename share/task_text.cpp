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
  return (cancel != nullptr && cancel->IsAborted()) || net::CurrentThreadAborted();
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

// Records why a share link gave no direct address. A resolution that stopped before the probe
// fails the row; a probe without address leaves it usable (the download resolves it again).
// `last` (the walk's last request) gives the reason when the share host could not be reached.
void MarkFailure(TaskRow& row, const std::string& errorText, bool noAnswer,
                 const api::Reply* last = nullptr) {
  row.Failure = ResolveFailure(errorText, noAnswer, last);
  row.FailureText = ShareFailureText(errorText, noAnswer);
  if (row.Failed()) row.Checked = false;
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

TaskLinkKind ClassifyTaskLink(std::string_view link, std::string_view shareDomain) {
  if (shareDomain.empty()) return TaskLinkKind::kPlainAddress;
  const std::string domain(shareDomain);
  if (core::FindText(link, domain + "/i", 1, true) > 0) return TaskLinkKind::kFileShare;
  if (core::FindText(link, domain + "/b", 1, true) > 0) return TaskLinkKind::kFolderShare;
  return TaskLinkKind::kPlainAddress;
}

namespace {

// The scan of one line. Positions are 0-based byte positions at character boundaries (a byte
// of 0x80 or above starts a two-byte character, as everywhere in the text model).
class LineScan {
 public:
  explicit LineScan(std::string_view line) : line_(line) {}

  size_t Size() const { return line_.size(); }
  size_t Next(size_t i) const {
    return static_cast<unsigned char>(line_[i]) >= 0x80 && i + 1 < line_.size() ? i + 2 : i + 1;
  }
  unsigned char Byte(size_t i) const { return static_cast<unsigned char>(line_[i]); }
  bool Ascii(size_t i) const { return Byte(i) < 0x80; }
  bool AsciiAlnum(size_t i) const {
    const unsigned char c = Byte(i);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }

  bool At(size_t i, std::string_view text, bool ignoreCase = false) const {
    if (line_.size() - i < text.size()) return false;
    for (size_t k = 0; k < text.size(); ++k) {
      char a = line_[i + k], b = text[k];
      if (ignoreCase) {
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      }
      if (a != b) return false;
    }
    return true;
  }

  // ASCII white space and control characters, and the full-width space.
  bool Space(size_t i) const { return Byte(i) <= ' ' || At(i, kFullWidthSpace); }
  // A character of the code page's symbol rows (full-width punctuation, brackets, the
  // full-width space and full-width forms of ASCII).
  bool Symbol(size_t i) const { return Byte(i) >= 0xA1 && Byte(i) <= 0xA9 && Next(i) == i + 2; }
  bool LinkStart(size_t i) const { return At(i, "http://", true) || At(i, "https://", true); }

  // The password marker at `i`: "密码", "提取码", "访问码" or "pwd" (any case, not after an
  // ASCII letter or digit; only when `withPwd`), then ":", "：", "=" or white space, with white
  // space around the sign. `previous` is the boundary before `i` (npos at the line's start).
  // Gives the position after it and whether only white space separated; npos when there is no
  // marker.
  size_t MarkerEnd(size_t i, bool withPwd, bool& spacedOnly, size_t previous) const {
    size_t p = std::string_view::npos;
    for (const std::string& marker : Markers()) {
      if (At(i, marker)) p = i + marker.size();
    }
    if (p == std::string_view::npos && withPwd && At(i, "pwd", true) &&
        (previous == std::string_view::npos || !AsciiAlnum(previous))) {
      p = i + 3;
    }
    if (p == std::string_view::npos) return p;
    const size_t afterMarker = p;
    while (p < line_.size() && Space(p)) p = Next(p);
    spacedOnly = true;
    if (p < line_.size() && (line_[p] == ':' || line_[p] == '=' || At(p, kFullWidthColon))) {
      spacedOnly = false;
      p = Next(p);
      while (p < line_.size() && Space(p)) p = Next(p);
    }
    if (spacedOnly && p == afterMarker) return std::string_view::npos;
    return p;
  }

  // The end of a password that starts at `i`: white space, a symbol, a link or any non-ASCII
  // character. Apps write the password and their own words without a space between
  // ("提取码:x7k9复制这段内容后打开App"), and the passwords of share texts are ASCII, so the first
  // Chinese character ends it; a marker that follows ("密码:1密码:2") starts another password.
  size_t PasswordEnd(size_t i) const {
    while (i < line_.size() && Ascii(i) && !Space(i) && !LinkStart(i)) i = Next(i);
    return i;
  }

  // The raw end of a link whose body (after its scheme, if written) starts at `linkBodyStart`:
  // white space, a symbol, a character that no address holds, another link or a password marker
  // ends it.
  size_t RawLinkEnd(size_t linkBodyStart) const {
    size_t i = linkBodyStart;
    bool spaced = false;
    while (i < line_.size()) {
      if (Space(i) || Symbol(i)) break;
      if (Ascii(i) && std::string_view("\"<>\\^`{|}").find(line_[i]) != std::string_view::npos) {
        break;
      }
      if (LinkStart(i)) break;
      if (MarkerEnd(i, false, spaced, std::string_view::npos) != std::string_view::npos) break;
      i = Next(i);
    }
    return i;
  }

  std::string_view Slice(size_t from, size_t to) const { return line_.substr(from, to - from); }

  // The last boundary before `end`, counting from the boundary `from` (below `end`).
  size_t Previous(size_t end, size_t from) const {
    size_t before = from;
    for (size_t k = from; k < end; k = Next(k)) before = k;
    return before;
  }

 private:
  static constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
  static constexpr std::string_view kFullWidthColon = "\xA3\xBA";

  static const std::vector<std::string>& Markers() {
    static const std::vector<std::string> markers = {"密码"_gbk, "提取码"_gbk, "访问码"_gbk};
    return markers;
  }

  std::string_view line_;
};

// Characters that end a sentence rather than an address.
bool TrailingPunctuation(char c) {
  return std::string_view(".,;:!?'\"").find(c) != std::string_view::npos;
}

// `link` without the punctuation that the text around it put after it.
std::string TrimLinkEnd(std::string link, bool shareLink) {
  while (!link.empty()) {
    const char last = link.back();
    const bool unbalanced = (last == ')' && link.find('(') == std::string::npos) ||
                            (last == ']' && link.find('[') == std::string::npos);
    const bool shareTail = shareLink && (last == '?' || last == '&' || last == '#');
    if (!TrailingPunctuation(last) && !unbalanced && !shareTail) break;
    link.pop_back();
  }
  return link;
}

// Host characters of a share address written without scheme.
bool HostCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '-' || c == ':';
}

// A link found in a line: where it ends in the line, and the address it stands for.
struct FoundLink {
  size_t End = 0;
  std::string Address;
  TaskLinkKind Kind = TaskLinkKind::kPlainAddress;
};

// The link that starts at boundary `i` of the line, if any; `previous` is the boundary before
// `i` (npos at the line's start).
std::optional<FoundLink> LinkAt(const LineScan& scan, size_t i, size_t previous,
                                std::string_view shareDomain) {
  std::string prefix;
  size_t bodyStart = i;
  if (scan.LinkStart(i)) {
    bodyStart = i + (scan.At(i, "https://", true) ? 8 : 7);
  } else {
    // A share address without scheme: a host that ends in the share domain, right at a word
    // start, then "/i" or "/b".
    if (shareDomain.empty() || !scan.AsciiAlnum(i)) return std::nullopt;
    // Not inside a longer address or word ("链接:share.example/i..." is fine).
    if (previous != std::string_view::npos && scan.Ascii(previous)) {
      const char before = scan.Slice(previous, previous + 1)[0];
      if (before != ':' && (HostCharacter(before) ||
                            std::string_view("/_@%").find(before) != std::string_view::npos)) {
        return std::nullopt;
      }
    }
    size_t hostEnd = i;
    while (hostEnd < scan.Size() && scan.Ascii(hostEnd) &&
           HostCharacter(scan.Slice(hostEnd, hostEnd + 1)[0])) {
      ++hostEnd;
    }
    const std::string_view host = scan.Slice(i, hostEnd);
    if (host.size() < shareDomain.size() || !scan.At(hostEnd, "/") || hostEnd + 1 >= scan.Size()) {
      return std::nullopt;
    }
    const size_t domainStart = hostEnd - shareDomain.size();
    if (!scan.At(domainStart, shareDomain, true)) return std::nullopt;
    if (domainStart > i && scan.Slice(domainStart - 1, domainStart) != ".") return std::nullopt;
    const char kind = scan.Slice(hostEnd + 1, hostEnd + 2)[0];
    if (kind != 'i' && kind != 'I' && kind != 'b' && kind != 'B') return std::nullopt;
    prefix = "https://";
  }

  size_t end = scan.RawLinkEnd(bodyStart);
  std::string raw(scan.Slice(i, end));
  TaskLinkKind kind = ClassifyTaskLink(prefix + raw, shareDomain);
  if (kind != TaskLinkKind::kPlainAddress) {
    // A share code is ASCII, and its own "pwd" query is a password, not part of the link.
    size_t cut = bodyStart;
    size_t beforeCut = std::string_view::npos;
    bool spaced = false;
    while (cut < end && scan.Ascii(cut) &&
           scan.MarkerEnd(cut, true, spaced, beforeCut) == std::string_view::npos) {
      beforeCut = cut;
      cut = scan.Next(cut);
    }
    end = cut;
    raw = std::string(scan.Slice(i, end));
  }
  std::string address = prefix + TrimLinkEnd(raw, kind != TaskLinkKind::kPlainAddress);
  // Only what is left of it counts: a share link cut back to its host is no share any more.
  kind = ClassifyTaskLink(address, shareDomain);
  if (!IsWebAddress(address)) return std::nullopt;
  FoundLink found;
  found.End = i + (address.size() - prefix.size());
  found.Address = std::move(address);
  found.Kind = kind;
  return found;
}

}  // namespace

std::vector<TaskLink> FindTaskLinks(std::string_view text, std::string_view shareDomain) {
  std::vector<TaskLink> links;
  for (const std::string& line : SplitTaskLines(text)) {
    const LineScan scan(line);
    // Whether the last link was found on this line.
    bool lastOnThisLine = false;
    size_t i = 0;
    size_t previous = std::string_view::npos;  // the boundary before i
    auto step = [&](size_t next) {
      previous = next > i ? scan.Previous(next, i) : previous;
      i = next;
    };
    while (i < scan.Size()) {
      if (std::optional<FoundLink> found = LinkAt(scan, i, previous, shareDomain)) {
        links.push_back({found->Kind, std::move(found->Address), {}});
        lastOnThisLine = true;
        step(found->End);
        continue;
      }
      bool spacedOnly = false;
      const size_t passwordStart = scan.MarkerEnd(i, true, spacedOnly, previous);
      if (passwordStart == std::string_view::npos) {
        step(scan.Next(i));
        continue;
      }
      const size_t passwordEnd = scan.PasswordEnd(passwordStart);
      std::string password(scan.Slice(passwordStart, passwordEnd));
      // After white space alone, chat text ("没有密码 直接下载") is no password.
      if (spacedOnly && (password.empty() || !scan.AsciiAlnum(passwordStart))) password.clear();
      if (!password.empty() && !links.empty()) {
        TaskLink& owner = links.back();
        // A plain address takes no password.
        if (owner.Kind != TaskLinkKind::kPlainAddress && (lastOnThisLine || owner.Password.empty()))
          owner.Password = std::move(password);
      }
      step(passwordEnd);
    }
  }
  return links;
}

std::string ShareFailureText(const std::string& errorText, bool noAnswer) {
  if (noAnswer) return "分享页面无应答"_gbk;
  if (errorText.empty()) return {};
  if (errorText == NoSecondLinkText()) return "链接已失效"_gbk;
  const std::string third = NoThirdLinkText();
  if (errorText.compare(0, third.size(), third) == 0) {
    const std::string reason = errorText.substr(third.size());
    return reason.empty() ? "获取失败"_gbk : reason;
  }
  return errorText;
}

std::string FolderFailureText(std::string_view listingAnswer, bool noAnswer) {
  if (noAnswer) return "分享页面无应答"_gbk;
  if (listingAnswer.empty()) return "链接已失效"_gbk;
  core::JsonObject answer;
  answer.Parse(std::string(listingAnswer));
  const std::string status = answer.GetText("zt");
  // "zt" 2 is the service's "no more files" for a page past the end: on the first page, an
  // empty folder.
  if (status == "1" || status == "2") return "文件夹中没有文件"_gbk;
  const std::string info = answer.GetText("info");
  return info.empty() ? "获取失败"_gbk : info;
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

  for (const TaskLink& found : FindTaskLinks(text, shareDomain)) {
    if (Cancelled(cancel)) break;
    const std::string& link = found.Link;
    const std::string& password = found.Password;
    switch (found.Kind) {
      case TaskLinkKind::kFileShare: {
        std::string name, size, errorText;
        bool noAnswer = false;
        api::Reply last;
        std::string direct =
            ResolveDirectLink(link, password, name, size, errorText, &noAnswer, &last);
        TaskRow row =
            MakeRow(std::move(name), std::move(size), link, password, direct, smartKeExtension);
        if (direct.empty()) MarkFailure(row, errorText, noAnswer, &last);
        if (!emit(std::move(row))) return rows;
        break;
      }
      case TaskLinkKind::kFolderShare: {
        std::string folderName;
        bool noAnswer = false;
        api::Reply last;
        const std::string answer = ListSharedFolder(link, password, &folderName, &noAnswer, &last);
        listing.Parse(answer);
        const int count = listing.Count("text");
        if (count <= 0) {
          // The folder itself is listed, to say why it gave no file.
          TaskRow row = MakeRow(folderName, {}, link, password, {}, false);
          row.Type.clear();  // a folder's name has no file type
          row.Folder = folderName;
          row.FailureText = FolderFailureText(answer, noAnswer);
          row.Failure = ResolveFailure(row.FailureText, noAnswer, &last);
          row.Checked = false;
          if (!emit(std::move(row))) return rows;
          break;
        }
        for (int k = 0; k < count; ++k) {
          if (Cancelled(cancel)) return rows;
          const std::string item = "text[" + std::to_string(k) + "]";
          std::string name = listing.GetText(item + "['name_all']");
          std::string size = listing.GetText(item + ".size");
          // The file's own share page, over HTTPS as every other request to the share host.
          std::string shareLink = shareBase + "/" + listing.GetText(item + ".id");
          std::string fileName, fileSize, errorText;
          bool fileNoAnswer = false;
          api::Reply last;
          std::string direct =
              ResolveDirectLink(shareLink, {}, fileName, fileSize, errorText, &fileNoAnswer, &last);
          TaskRow row = MakeRow(std::move(name), std::move(size), std::move(shareLink), {}, direct,
                                smartKeExtension);
          row.Folder = folderName;
          if (direct.empty()) MarkFailure(row, errorText, fileNoAnswer, &last);
          if (!emit(std::move(row))) return rows;
        }
        break;
      }
      case TaskLinkKind::kPlainAddress: {
        const std::string headerName = FileNameFromHeaders(link);
        std::string name = PlainAddressName(link, headerName, TimestampText());
        if (!emit(MakeRow(std::move(name), "未知"_gbk, {}, {}, link, smartKeExtension))) {
          return rows;
        }
        break;
      }
    }
  }
  return rows;
}

}  // namespace qitong::share

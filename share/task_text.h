// The share-text parser: pasted text of share links, folder shares and plain addresses turned
// into task rows.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "share/task_row.h"

namespace qitong::net {
class AbortToken;
}

namespace qitong::share {

// What a link found in the pasted text is.
enum class TaskLinkKind {
  kFileShare,    // holds the share domain + "/i" (letter case ignored)
  kFolderShare,  // holds the share domain + "/b" (letter case ignored)
  kPlainAddress  // any other http or https address
};

// One link of a pasted text with the password that goes with it.
struct TaskLink {
  TaskLinkKind Kind = TaskLinkKind::kPlainAddress;
  // An http(s) address; a share address written without scheme gets "https://".
  std::string Link;
  // Empty for a plain address and for a share without password.
  std::string Password;
};

// The lines of a pasted text: a lone LF first becomes CR LF (text from this system's edit boxes
// and files ends lines with LF), then every "\r\n：" becomes ":" and every "\r\n密码:" becomes
// "密码:" (a password or its colon on the next line joins its link), then the text is split at
// CR LF; empty lines are dropped. Pure.
std::vector<std::string> SplitTaskLines(std::string_view text);

// The kind of `link` for the share domain `shareDomain` (a file share is tested first). Pure.
TaskLinkKind ClassifyTaskLink(std::string_view link, std::string_view shareDomain);

// The links of a pasted text (code page 936), in their order, each with its password. Pure.
// - The text is split into lines by SplitTaskLines.
// - A link starts with "http://" or "https://" (any letter case) anywhere in a line; a share
//   address written without scheme ("share.example/iabc", its host ending in the share domain)
//   is a link too. Several links may stand in one line. A line without a link gives nothing.
// - A link ends at white space (the full-width space too), at a full-width punctuation mark, at
//   one of `"<>\^`{|} and control characters, where another link starts, and at a password
//   marker; a share link also ends at any non-ASCII character and at a "pwd" marker of its own
//   query ("?pwd=1234"). Trailing ".,;:!?'\"" (and a ")" or "]" without its opening one) are not
//   part of it, nor, for a share link, a trailing "?", "&" or "#".
// - A password marker is "密码", "提取码", "访问码" or "pwd" (any letter case, not directly
//   after an ASCII letter or digit), then ":", "：", "=" or white space. The password is the
//   text after it (leading white space skipped) up to white space, a full-width punctuation mark
//   or the start of a link; after white space alone it must start with an ASCII letter or digit.
// - A password belongs to the nearest link before it: in the same line the last non-empty one
//   wins; a password on a later line (before any link of its line: "链接\r\n提取码：1234")
//   only fills a link that has none yet. A plain address has no password.
std::vector<TaskLink> FindTaskLinks(std::string_view text, std::string_view shareDomain);

// What the list says of a file share whose resolution stopped, from ResolveDirectLink's
// `errorText` and `noAnswer`: "分享页面无应答" when a page got no answer, "链接已失效" when the
// share page is no file page, the service's reason (the script answer's "inf", e.g. "密码不正确")
// when it refused; empty when neither (only the probe failed: the row stays usable). Pure.
std::string ShareFailureText(const std::string& errorText, bool noAnswer);

// What the list says of a folder share that listed no file, from ListSharedFolder's answer and
// `noAnswer`: "分享页面无应答", "链接已失效" (the folder page had no listing), "文件夹中没有文件"
// (the listing was accepted but empty), else the service's "info" ("密码不正确", ...), or
// "获取失败" when the answer says nothing. Pure.
std::string FolderFailureText(std::string_view listingAnswer, bool noAnswer);

// Called with each row as soon as it is made, on the parsing thread.
using TaskRowSink = std::function<void(const TaskRow&)>;

// The task rows of a pasted text (code page 936): one or more per link of FindTaskLinks, in
// their order and, within a folder share, in the order of the listing:
// - a file share gives one row resolved with ResolveDirectLink; a resolution that stops before
//   the probe gives a failed row (FailureText set by ShareFailureText, not ticked) with whatever
//   name, size and empty link the resolver left;
// - a folder share gives one row per file of the one listing page, each resolved without
//   password over its link "https://" + share host + "/" + its id (a file that does not resolve
//   is a failed row too); a folder that lists no file gives one failed row for the folder
//   (its link and password, the folder's name when its page gave one, FolderFailureText);
// - a plain address gives a row named by FileNameFromHeaders / the address / the clock, size
//   "未知", the address itself as direct link.
// Names go through the ".ke" rule (TrimKeExtension with `smartKeExtension`) before their type
// is taken.
//
// Each row is handed to `onRow` (when set) as soon as it is made, and also returned. When
// `cancel` (optional) is pulled, the request in flight ends at once, no further request is made
// and the rows made so far are returned (a row whose requests were cut short is not emitted).
// Blocks for several requests per link: run it off the user-interface thread. Reads the
// settings (share host and domain) once per call.
std::vector<TaskRow> ParseTaskText(std::string_view text, bool smartKeExtension,
                                   const TaskRowSink& onRow = {},
                                   const net::AbortToken* cancel = nullptr);

}  // namespace qitong::share

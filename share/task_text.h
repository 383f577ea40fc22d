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

// What a line of the pasted text is.
enum class TaskLineKind {
  kFileShare,    // holds the share domain + "/i" (letter case ignored)
  kFolderShare,  // holds the share domain + "/b" (letter case ignored)
  kPlainAddress  // anything else
};

// The lines of a pasted text: a lone LF first becomes CR LF (text from this system's edit boxes
// and files ends lines with LF), then every "\r\n：" becomes ":" and every "\r\n密码:" becomes
// "密码:" (a password or its colon on the next line joins its link), then the text is split at
// CR LF; empty lines are dropped. Pure.
std::vector<std::string> SplitTaskLines(std::string_view text);

// The kind of `line` for the share domain `shareDomain` (a file share is tested first). Pure.
TaskLineKind ClassifyTaskLine(std::string_view line, std::string_view shareDomain);

// The link and the password of a share line: the link is the text before the first "密码:"
// (the whole line when there is none), the password the text after the last "密码:" (empty when
// there is none). Pure.
void SplitLinkAndPassword(std::string_view line, std::string& link, std::string& password);

// Called with each row as soon as it is made, on the parsing thread.
using TaskRowSink = std::function<void(const TaskRow&)>;

// The task rows of a pasted text (code page 936), in the order of its lines and, within a folder
// share, in the order of the listing:
// - a file share gives one row resolved with ResolveDirectLink (a failed resolution still gives
//   its row, with whatever name, size and empty link the resolver left);
// - a folder share gives one row per file of the one listing page, each resolved without
//   password over its link "https://" + share host + "/" + its id; a listing that fails gives
//   no rows;
// - any other line gives a row named by FileNameFromHeaders / the address / the clock, size
//   "未知", the line itself as direct link.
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

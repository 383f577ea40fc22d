// TaskRow: one file found in a pasted share text, as the new-task list shows it.
#pragma once

#include <optional>
#include <string>

#include "api/service_result.h"

namespace qitong::share {

// Six texts (code page 936) in the order of the new-task list's columns, and the tick. A plain
// value: copy it freely between threads.
struct TaskRow {
  std::string Name;        // file name (after the ".ke" rule); the service's text, not a path
  std::string Type;        // FileExtension of Name, dot included; empty when none
  std::string Size;        // size text as the service writes it; "未知" for a plain address
  std::string ShareLink;   // share link of the file; empty for a plain address
  std::string Password;    // password of the share; empty when none
  std::string DirectLink;  // direct download address; empty when it could not be had
  // The name of the shared folder a file was listed in (its share page's title); empty for a
  // file share and a plain address.
  std::string Folder;
  // False for a failed row (FailureText set): such a row is listed to say why, never queued.
  bool Checked = true;
  // Why the share link of a file share did not resolve (DirectLink empty): kNoAnswer when a page
  // of the chain got no answer, otherwise kRefused with the resolver's text (may be empty). Also
  // set for a probe that gave no address, which leaves the row usable (FailureText empty). For
  // the row of a folder share that listed no file: kNoAnswer or kRefused with FailureText.
  std::optional<api::ServiceError> Failure;
  // Why the link failed, as the list shows it ("链接已失效", "密码不正确", "分享页面无应答",
  // ...); empty for a row that can be downloaded. A failed row is a file share whose resolution
  // stopped before the probe, or a folder share that listed no file (one row for the folder).
  std::string FailureText;

  bool Failed() const { return !FailureText.empty(); }
};

}  // namespace qitong::share

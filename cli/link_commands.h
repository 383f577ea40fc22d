// Commands of share links and passwords: passwd, share.
#pragma once

#include "cli/cli_context.h"

namespace qitong::cli {

// passwd file|folder ID on|off [PASSWORD|-|env:NAME]: switches the password of a file or folder on
// or off and sets it; without PASSWORD the current password is kept (as the password windows start
// from it).
int RunPasswd(CliContext& ctx);

// share file|folder ID: prints the link text that the share window copies (a file's link, with
// a second line "密码:…" when its password is on; a folder's bare link, or "外链:…" and
// "密码:…" when its password is on).
int RunShare(CliContext& ctx);

}  // namespace qitong::cli

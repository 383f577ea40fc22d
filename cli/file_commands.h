// File commands: rm, mv, desc, targets.
#pragma once

#include "cli/cli_context.h"

namespace qitong::cli {

// rm FILE_ID...: deletes each file in turn, printing the service's message for each; fails when
// any delete failed (the others are still tried).
int RunRm(CliContext& ctx);

// mv FILE_ID TARGET_ID: moves a file; a target below 1 (0, -1) is the root.
int RunMv(CliContext& ctx);

// desc FILE_ID [TEXT]: prints a file's description, or sets it to TEXT ("" clears it).
int RunDesc(CliContext& ctx);

// targets FILE_ID: the folders the file can be moved to, one per line "id<TAB>name", starting
// with the root "-1<TAB>根目录" as the move window does.
int RunTargets(CliContext& ctx);

}  // namespace qitong::cli

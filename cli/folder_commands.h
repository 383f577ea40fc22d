// Folder commands: mkdir, edit-folder, rmdir.
#pragma once

#include "cli/cli_context.h"

namespace qitong::cli {

// mkdir PARENT_ID NAME [--desc TEXT]: creates a folder (parent "-1" is the root).
int RunMkdir(CliContext& ctx);

// edit-folder ID NAME [--desc TEXT]: renames a folder; its description is replaced by TEXT when
// given and kept otherwise.
int RunEditFolder(CliContext& ctx);

// rmdir ID: deletes a folder.
int RunRmdir(CliContext& ctx);

}  // namespace qitong::cli

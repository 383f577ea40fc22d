// The listing command: ls.
#pragma once

#include "cli/cli_context.h"

namespace qitong::cli {

// ls [FOLDER_ID] [--json]: the folders, then the files, of a folder (default the root "-1"),
// one per line, tab-separated: kind ("folder" or "file"), id, name, size, time (the last two
// empty for folders). --json prints {"folders": folder document, "files": file document}.
// A listing the service did not answer completely is an error, never a short list.
int RunLs(CliContext& ctx);

}  // namespace qitong::cli

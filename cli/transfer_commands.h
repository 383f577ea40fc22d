// get, put and queue: the transfer commands of the command-line client.
#pragma once

#include "cli/cli_context.h"

namespace qitong::cli {

// qitong get FILE_ID|SHARE_URL|- [--password P|-|env:NAME] [--dir DIR] [--resume]
// Downloads through the download list and worker of the GUI: a file of the own disk (by ID, with
// the saved session), a share link or plain address, or the share text on standard input ("-").
// Shows size, percent and speed (a bar on a terminal, lines otherwise) on stderr and each
// finished file on stdout. Ctrl-C stops cleanly and keeps the partial file; --resume continues
// it. Exit 0 when every file arrived, 1 when one failed, 130 when interrupted.
int RunGet(CliContext& ctx);

// qitong put FILE... [--folder ID]
// Uploads the files into folder ID (default the root, -1) with the upload worker's rules and
// prints each row's final state. Exit 0 when the service accepted every file.
int RunPut(CliContext& ctx);

// qitong queue list|start|clear
// The saved download list and completed list of the configuration file (those the GUI shows):
// list them, work through the download list (saving both lists afterwards, also after Ctrl-C),
// or empty the completed list (local files are kept).
int RunQueue(CliContext& ctx);

}  // namespace qitong::cli

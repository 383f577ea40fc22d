// Commands of share links: resolve (one file share to its direct link) and parse (a pasted share
// text to task rows).
#pragma once

#include "cli/cli_context.h"

namespace qitong::cli {

// resolve SHARE_URL [--password P|-|env:NAME]: prints the direct link, the file name and the size,
// one labelled line each; on failure the resolver's failure text on stderr and exit code 1.
int RunResolve(CliContext& ctx);

// parse [FILE|-]: reads a share text (UTF-8; standard input for "-" or no FILE) and prints each
// task row as soon as it is made, one line per row, the six fields separated by tabs: name,
// type, size, share link, password, direct link. The ".ke" rule follows the saved setting
// "下载设置" / "选择框_智能处理ke扩展名". Ctrl-C ends the parse at once, keeping the rows printed
// (exit code 130).
int RunParse(CliContext& ctx);

}  // namespace qitong::cli

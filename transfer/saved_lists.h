// Saved transfer lists: the rows of a list as one Base64 value under section "超级列表框".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "transfer/row_list.h"

namespace qitong::transfer {

// The list text: every row from the top, each cell but the last of its row followed by "|",
// the last by CR LF. A cell that holds "|", CR, LF or ESC (0x1B) stores them escaped as ESC "p",
// ESC "r", ESC "n" and ESC "e", so such a cell still loads back whole; cells without these bytes
// are stored exactly as they are. Bytes are scanned as code-936 characters: a "|" that is the
// second byte of a character is part of that character, never a separator, and is not escaped.
// A lone lead byte at the end of a cell (a broken character) is stored as "?". docs/saved-lists.md
// gives the reasons.
std::string EncodeListText(const std::vector<std::vector<std::string>>& rows);

// The rows of a list text: split at CR LF (no row after the last CR LF), each piece split at
// "|" (an empty piece between two separators counts, an empty piece after the last "|" is
// dropped), escapes undone. Rows keep as many cells as they have pieces. Pure.
std::vector<std::vector<std::string>> DecodeListText(std::string_view text);

// Writes all rows of `list` to key list.Name() of section "超级列表框" of the configuration file:
// Base64 of the list text, one line; an empty list is saved as empty text. False when the file
// could not be written. Thread-safe (takes a copy of the rows).
bool SaveListRows(const RowList& list);

// Saves the download list and the completed list so that a process killed at any moment keeps
// every row in at least one of them. The download worker first puts a finished row into
// `completed`, then takes it out of `downloads`; so the rows of `downloads` are copied before
// those of `completed` (a row moving in between is in both copies, never in neither), and
// `completed` is written first (a crash between the two writes leaves a finished row in both saved
// lists, and the next run finds its file complete). Both writes are attempted; false when either
// failed. Thread-safe.
bool SaveTransferLists(const RowList& downloads, const RowList& completed);

// Appends the rows saved under key list.Name() (none when the key is missing or empty). A value
// that does not decode yields the rows it holds up to where it breaks. Returns the rows added.
int LoadListRows(RowList& list);

}  // namespace qitong::transfer

// Plain download addresses (not share links): naming them from the server's headers, from the
// address itself or from the clock.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace qitong::share {

// The file name that the answer to a "GET" of `url` names in its "Content-Disposition" header:
// the text between "filename=\"" and the next "\"" of the final answer's header block (redirects
// are followed; a direct connection, as every request of the client). Only the head is read;
// the body is never downloaded. A name sent as UTF-8 comes back as code-936 text, any other
// bytes as they came. Empty text when there is no such header or the request fails. The name is
// the server's text, never a safe file name by itself. Blocks; any thread; the calling thread's
// abort token (net/abort_token.h) ends it early.
std::string FileNameFromHeaders(const std::string& url);

// The name part of a header block: the text between "filename=\"" and the next "\"", converted
// from UTF-8 when it is valid UTF-8 holding non-ASCII bytes. Pure.
std::string FileNameFromHeaderBlock(std::string_view headerBlock);

// The last "/"-separated piece of `url` (a trailing "/" gives no piece; an empty piece between
// two "/" stays a piece); empty text when there is none. Pure.
std::string LastUrlSegment(std::string_view url);

// The current local time as a 13-digit millisecond text: whole seconds since the local time
// 1970-01-01 08:00:00, then the milliseconds as three digits, padded on the right with "0" to at
// least 13 characters. Any thread.
std::string TimestampText();

// TimestampText for a given local time (`localTime` as broken-down local time, its fields
// taken as they stand) and milliseconds 0-999. Local 2019-01-01 08:00:00.123 gives
// "1546300800123". Pure.
std::string TimestampTextAt(const std::tm& localTime, int milliseconds);

// The name of a plain address `line`, given what FileNameFromHeaders found for it and the
// timestamp text to use if needed: the first non-empty of `headerName`, the text between the
// first "/" of the line and the next "?", LastUrlSegment(line), "未知文件" + `timestamp`; then
// only the text after its last "/" is kept, and if that is empty it becomes "未知文件" +
// `timestamp`. Code-936 text. Pure.
std::string PlainAddressName(std::string_view line, std::string_view headerName,
                             std::string_view timestamp);

}  // namespace qitong::share

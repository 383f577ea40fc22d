// DownloadInParts: one file fetched over several connections at once, each asking for a range of
// its own, into the download's partial file; resumable part by part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/download_to_file.h"
#include "transfer/partial_file.h"

namespace qitong::transfer {

struct PartsOptions {
  // The most connections open at once for the file.
  int connections = 4;
  // No part is planned smaller than this, so a file below twice this size takes one connection.
  std::int64_t minPartBytes = 4 * 1024 * 1024;
  // A part whose transfer fails is asked for again this many times (each time from where it
  // stopped) before the file fails.
  int partRetries = 3;
  // The wait before a part is asked for again.
  int retryDelayMs = 1000;
};

// Splits [from, total) into at most `connections` parts of at least `minPartBytes` (one part when
// the stretch is smaller than twice that), in order, none done. Pure.
std::vector<FilePart> PlanParts(std::int64_t from, std::int64_t total, int connections,
                                std::int64_t minPartBytes);

// The request header text of one part: DownloadHeaderText's lines with
// "Range:bytes=FIRST-LAST" (both inclusive) and, with a validator, "If-Range: " + validator.
std::string PartHeaderText(std::int64_t first, std::int64_t last, const std::string& validator);

// Fetches `url` into `file` (prepared: PartialFile::Prepare) over up to `parts.connections`
// connections. Returns what DownloadToFile returns: "ok" when the file is whole (or the transfer
// was stopped through options.keepGoing / options.abort), else the failure text.
//
// - A record of this download in parts (with `resume`) is continued: every unfinished part is
//   asked for from where it stopped, with If-Range.
// - Otherwise the first connection asks for the file from its start (or, with `resume`, from the
//   end of a partial file written from its start). When the server answers with a range and the
//   rest is large enough, the file is made its full size, the rest is split into parts, and more
//   connections join; each answer must be a 206 whose Content-Range starts where asked and names
//   the same total. A server that ignores the range gets one connection that writes the file
//   from its start, as DownloadToFile does.
// - A later part answered with the whole file (a 200: the range ignored, or the file changed
//   since the validator) stops every part, and the file is fetched again from its start over one
//   connection.
// - A part that fails (no answer, an error status, a dropped or stalled connection, a wrong
//   range) is asked for again `partRetries` times; then the file fails with that part's reason,
//   once the other parts have stopped. A write failure fails the file at once.
// - The record (PartialFile::SaveParts) names each part's bytes on disk; it is written about
//   once a second and when the transfer ends, only ever after the bytes it counts were written,
//   so a process killed at any moment resumes without a gap. It goes with the whole file
//   (PartialFile::Finish, by the caller).
// - `progress` is called on the calling thread, about every 200 ms, with the sums over the parts.
std::string DownloadInParts(const std::string& url, PartialFile& file,
                            const ProgressFunction& progress, bool resume,
                            const DownloadOptions& options, const PartsOptions& parts);

}  // namespace qitong::transfer

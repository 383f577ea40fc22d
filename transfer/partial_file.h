// PartialFile: a download's own file in its save folder while it is incomplete, and the small
// record beside it; the move to the final name once the file is whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/download_to_file.h"
#include "transfer/transfer_item.h"

namespace qitong::transfer {

// One stretch of a file fetched over a connection of its own: the bytes [Start, End), of which
// the first Done are in the partial file.
struct FilePart {
  std::int64_t Start = 0;
  std::int64_t End = 0;
  std::int64_t Done = 0;
  std::int64_t Left() const { return End - Start - Done; }
  bool operator==(const FilePart&) const = default;
};

// What the program knows of one of its partial files: what it is a download of, and how the
// server described the file (so that a resume continues the same file).
struct PartialRecord {
  std::string Source;      // the share link, or the direct address without one
  std::int64_t Total = 0;  // the whole file's size; 0 when the server announced none
  std::string ETag;        // as the server sent them; empty when it sent none
  std::string LastModified;
  // Empty: the partial file holds the file's first bytes, as many as it is long. Otherwise the
  // partial file is Total bytes long and holds the Done bytes of each part (the rest is not yet
  // fetched); the parts cover [0, Total) without overlap, in order.
  std::vector<FilePart> Parts;
};

// The record as it is stored ("qitong-partial 1" and one "key value" line each; "qitong-partial
// 2" with one "part START END DONE" line per part for a file fetched in parts, so that a program
// that knows only the first form never takes such a file for its first bytes) and read back; a
// text that is not such a record, or parts that do not cover the file in order, give false.
std::string EncodePartialRecord(const PartialRecord& record);
bool DecodePartialRecord(const std::string& text, PartialRecord& record);

// The names beside a final name (UTF-8): "<name>.qtpart" holds the bytes, "<name>.qtpart.rec"
// the record. Within the file system's name limit (the final name's stem is cut for them when it
// must be).
std::string PartialNameOf(const std::string& finalName);
std::string RecordNameOf(const std::string& finalName);

// The partial file and the record of a download item while it is incomplete (code page 936
// paths), the files "删除任务" offers to delete.
std::string PartialFileOf(const DownloadItem& item);
std::string RecordFileOf(const DownloadItem& item);

// One download's files in its save folder. Every file is reached through the folder opened once
// (openat) and never through a symbolic link planted in the folder (O_NOFOLLOW); a new partial
// file is created exclusively (O_EXCL). Nothing here replaces a file the program did not make:
//
// - Prepare picks the final name: the wanted name when neither it nor its partial file exists,
//   or when its partial file is this download's own (its record names the same source), else
//   "name (1).ext", "name (2).ext", ... by the same rule.
// - The bytes go to the partial file; its record is written when the answer is known.
// - Finish moves the whole file to the final name without replacing anything (a file that took
//   the name meanwhile makes it the next free number) and removes the record.
//
// Used on the downloading thread only.
class PartialFile : public StreamTarget {
 public:
  PartialFile() = default;
  ~PartialFile() override;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Opens the folder `dir` (code page 936) and picks the final name for `wantedName` (UTF-8, a
  // safe name: LocalFileNameUtf8) and the download `source`. False when the folder cannot be
  // opened.
  bool Prepare(const std::string& dir, const std::string& wantedName, const std::string& source);

  // The final name picked (UTF-8); it differs from the wanted one when that was taken.
  const std::string& FinalName() const { return finalName_; }
  // The bytes of this download's own partial file that a resume can continue from its end (0
  // for none, and for a file fetched in parts).
  std::int64_t ResumableBytes() const { return resumable_; }
  // The record of this download's own partial file, as Prepare found it and as it was written
  // since (Source only, when there is none).
  const PartialRecord& Record() const { return record_; }

  // For a download in parts: opens the partial file for writing at any offset and makes it
  // `total` bytes long, reserving the space where the file system can (so that a full disk shows
  // here). With `keep` > 0 the file must hold exactly `keep` bytes now, which stay (else
  // kNotThePartialFile); with 0 it is emptied first (or made, exclusively). `fd` gets a
  // descriptor the caller closes.
  OpenResult OpenWhole(std::int64_t total, std::int64_t keep, int& fd);
  // Writes the record with the server's description and these parts, atomically (a new record
  // is moved over the old one). False when that failed.
  bool SaveParts(std::int64_t total, const std::string& etag, const std::string& lastModified,
                 const std::vector<FilePart>& parts);

  // DownloadTarget: the partial file.
  OpenResult Open(std::int64_t keep) override;
  std::int64_t Size() const override;
  std::string Validator() const override;
  void Describe(std::int64_t total, const std::string& etag,
                const std::string& lastModified) override;

  // Moves the finished file to its final name (FinalName() then names the file). False when
  // that failed.
  bool Finish();

 private:
  bool Exists(const std::string& name) const;
  bool IsOwnPartial(const std::string& finalName, PartialRecord& record) const;
  bool WriteRecord();

  int dirFd_ = -1;
  std::string source_;
  std::string wanted_;  // the name asked for, the base of the numbered ones
  std::string finalName_;
  bool ownPartial_ = false;  // the partial file under finalName_ is this download's
  PartialRecord record_;
  std::int64_t resumable_ = 0;
  unsigned recordWrites_ = 0;  // numbers the new files of WriteRecord
};

}  // namespace qitong::transfer

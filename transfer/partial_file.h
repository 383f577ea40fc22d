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
  // fetched); the parts cover [0, Total) without overlap (decoded in file order).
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

// The record sealed for the final name `finalName` (UTF-8) and the partial file it describes:
// EncodePartialRecord's text, a line "file <inode number of the partial file>" and a last line
// "seal <hex>" (SealOfRecord, partial_seal.h) over all before it; a program that knows only the
// unsealed form passes over both lines. OpenPartialRecord gives false for a text that is not
// such a record or whose seal is not ours for that name: a record planted by someone else,
// copied from another name, or written by an older program; `partialInode` gets the number of
// the file it was written for, which the caller compares with the file it found.
std::string SealPartialRecord(const PartialRecord& record, const std::string& finalName,
                              std::uint64_t partialInode);
bool OpenPartialRecord(const std::string& text, const std::string& finalName,
                       PartialRecord& record, std::uint64_t& partialInode);

// "该任务正在另一处下载，未重复开始" (code page 936): the download's own partial file is in use by
// another download of the same row (another process on the same list, or a second run of it).
std::string ResultDownloadingElsewhere();

// How Prepare went.
enum class PrepareResult {
  kReady,      // a final name is picked and its partial file is held by this download
  kFailed,     // the folder cannot be opened, or no name is free
  kElsewhere,  // this download's own partial file is held by another download of it
};

// One download's files in its save folder. Every file is reached through the folder opened once
// (openat) and never through a symbolic link planted in the folder (O_NOFOLLOW). Nothing here
// writes or removes a file the program did not make for this download:
//
// - Prepare picks the final name: the wanted name when neither it nor its partial file and
//   record exist, or when its partial file is this download's own, else "name (1).ext",
//   "name (2).ext", ... by the same rule. A name that ends like a partial file or a record
//   (".qtpart", ".qtpart.rec") is never a final name: it is numbered as a taken one.
// - A partial file is this download's own only when both it and its record are regular files of
//   this user with one link each, and the record is sealed for the final name (OpenPartialRecord)
//   and names the same source. Anything else is someone else's and stays as it is.
// - Prepare holds the partial file (made exclusively, O_EXCL, when new) under an exclusive lock
//   (flock) until this object goes: a partial file locked by another download is not ours to
//   use. Its record is written at once, so the record exists before any space is reserved.
// - Without a validator (ETag or Last-Modified) in the record, nothing of the partial file is
//   resumed: a range without If-Range could continue another version of the file.
// - Finish moves the whole file to the final name without replacing anything (a file that took
//   the name meanwhile makes it the next free number) and removes the record.
// - A partial file made by this Prepare that is still empty when this object goes is removed
//   with its record (a failed request leaves nothing behind).
//
// Used on the downloading thread only.
class PartialFile : public StreamTarget {
 public:
  PartialFile() = default;
  ~PartialFile() override;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Opens the folder `dir` (code page 936) and picks the final name for `wantedName` (UTF-8, a
  // safe name: LocalFileNameUtf8) and the download `source`.
  PrepareResult Prepare(const std::string& dir, const std::string& wantedName,
                        const std::string& source);

  // The final name picked (UTF-8); it differs from the wanted one when that was taken.
  const std::string& FinalName() const { return finalName_; }
  // The bytes of this download's own partial file that a resume can continue from its end (0
  // for none, for a file fetched in parts and for a record without a validator).
  std::int64_t ResumableBytes() const { return resumable_; }
  // The record of this download's own partial file, as Prepare found it and as it was written
  // since (Source only, when there is none).
  const PartialRecord& Record() const { return record_; }
  // Whether the record's parts may be continued: it names parts and a validator.
  bool PartsResumable() const;

  // For a download in parts: opens the partial file for writing at any offset and makes it
  // `total` bytes long, reserving the space where the file system can (so that a full disk shows
  // here). With `keep` > 0 the file must hold exactly `keep` bytes now, which stay (else
  // kNotThePartialFile); with 0 it is emptied first. When the reserve fails, what it allocated
  // is given back (the file cut to what it held; a file this download just made is removed
  // with its record) and the result is kNoRoom. `fd` gets a descriptor the caller closes.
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
  std::string CheckRoom(std::int64_t total, std::int64_t keep) override;

  // Moves the finished file to its final name (FinalName() then names the file). False when
  // that failed.
  bool Finish();

 private:
  enum class Claim { kNone, kOwn, kElsewhere, kOther };
  Claim ClaimPartial(const std::string& finalName);
  // The sealed record of `finalName`, a private regular file; `inode` gets the number of the
  // partial file it names.
  bool ReadOwnRecord(const std::string& finalName, PartialRecord& record,
                     std::uint64_t& inode) const;
  bool Exists(const std::string& name) const;
  // True while the partial name still names the file this download holds.
  bool StillOurs() const;
  bool WriteRecord();
  void Release();

  int dirFd_ = -1;
  int fd_ = -1;           // the partial file, locked; -1 when none is held
  bool created_ = false;  // made by this Prepare
  std::string source_;
  std::string wanted_;  // the name asked for, the base of the numbered ones
  std::string finalName_;
  PartialRecord record_;
  std::int64_t resumable_ = 0;
  unsigned recordWrites_ = 0;  // numbers the new files of WriteRecord
};

}  // namespace qitong::transfer

// PartialFile: a download's own partial file and its record, reached through the open save
// folder, and the move to the final name.
#include "transfer/partial_file.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include "core/text.h"
#include "platform/file_system.h"
#include "transfer/format_size.h"
#include "transfer/partial_seal.h"
#include "transfer/transfer_item.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

constexpr const char* kPartialSuffix = ".qtpart";
constexpr const char* kRecordSuffix = ".qtpart.rec";
constexpr const char* kRecordHeader = "qitong-partial 1";
constexpr const char* kPartsRecordHeader = "qitong-partial 2";
// The most parts a record may name (far more than connections are ever opened).
constexpr std::size_t kMostParts = 4096;
// Names tried before giving up on a folder full of "name (n)" files.
constexpr int kMostNumbers = 10000;

constexpr const char* kSealKey = "seal";
constexpr const char* kFileKey = "file";

// `finalName` with `suffix`, within the name limit. A name too long for it is cut at a UTF-8
// character boundary and marked with a digest of the whole name ("~" and 8 hexadecimal digits),
// so that two long final names that differ only at their end ("... (1).bin", "... (2).bin")
// never share a partial file or a record.
std::string WithSuffix(const std::string& finalName, const std::string& suffix) {
  if (finalName.size() + suffix.size() <= kMaxFileNameBytes) return finalName + suffix;
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : finalName) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  char mark[16];
  std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
  std::size_t cut = kMaxFileNameBytes - suffix.size() - std::char_traits<char>::length(mark);
  // Never inside a sequence: 10xxxxxx bytes follow a lead.
  while (cut > 0 && (static_cast<unsigned char>(finalName[cut]) & 0xC0) == 0x80) --cut;
  return finalName.substr(0, cut) + mark + suffix;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A name that a partial file or a record of another download could bear.
bool IsReservedName(const std::string& name) {
  return EndsWith(name, kPartialSuffix) || EndsWith(name, kRecordSuffix);
}

// The `number`th name tried for `wanted`: "name (n).ext", or "name (n)" after the whole name
// when numbering before its extension would keep a reserved ending.
std::string CandidateName(const std::string& wanted, int number) {
  if (number == 0) return wanted;
  std::string name = NumberedFileName(wanted, number);
  if (!IsReservedName(name)) return name;
  const std::string tail = " (" + std::to_string(number) + ")";
  std::size_t cut = std::min(wanted.size(), kMaxFileNameBytes - tail.size());
  while (cut > 0 && cut < wanted.size() &&
         (static_cast<unsigned char>(wanted[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return wanted.substr(0, cut) + tail;
}

// A file of this user with one link, regular: what a partial file and its record must be.
bool IsPrivateRegularFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// A value on one line of the record.
std::string OneLine(std::string value) {
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return value;
}

bool RenameNoReplace(int dirFd, const std::string& from, const std::string& to) {
  if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: a hard link is as exclusive, then the old name goes.
  if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) return false;
  ::unlinkat(dirFd, from.c_str(), 0);
  return true;
}

}  // namespace

std::string EncodePartialRecord(const PartialRecord& record) {
  const bool inParts = !record.Parts.empty();
  std::string text = std::string(inParts ? kPartsRecordHeader : kRecordHeader) + "\n";
  text += "source " + OneLine(record.Source) + "\n";
  text += "total " + std::to_string(record.Total) + "\n";
  text += "etag " + OneLine(record.ETag) + "\n";
  text += "last-modified " + OneLine(record.LastModified) + "\n";
  for (const FilePart& part : record.Parts) {
    text += "part " + std::to_string(part.Start) + " " + std::to_string(part.End) + " " +
            std::to_string(part.Done) + "\n";
  }
  return text;
}

namespace {

// "START END DONE" of a part line.
bool ReadPart(const std::string& value, FilePart& part) {
  std::istringstream numbers(value);
  std::string extra;
  if (!(numbers >> part.Start >> part.End >> part.Done) || (numbers >> extra)) return false;
  return true;
}

// Parts that cover [0, total) in order, each with 0 <= Done <= its length.
bool PartsCover(const std::vector<FilePart>& parts, std::int64_t total) {
  std::int64_t next = 0;
  for (const FilePart& part : parts) {
    if (part.Start != next || part.End <= part.Start || part.Done < 0 ||
        part.Done > part.End - part.Start) {
      return false;
    }
    next = part.End;
  }
  return next == total;
}

}  // namespace

bool DecodePartialRecord(const std::string& text, PartialRecord& record) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || (line != kRecordHeader && line != kPartsRecordHeader)) {
    return false;
  }
  const bool inParts = line == kPartsRecordHeader;
  PartialRecord read;
  bool haveSource = false;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (key == "source") {
      read.Source = value;
      haveSource = true;
    } else if (key == "total") {
      try {
        read.Total = std::stoll(value);
      } catch (...) {
        return false;
      }
    } else if (key == "etag") {
      read.ETag = value;
    } else if (key == "last-modified") {
      read.LastModified = value;
    } else if (key == "part" && inParts) {
      FilePart part;
      if (read.Parts.size() >= kMostParts || !ReadPart(value, part)) return false;
      read.Parts.push_back(part);
    }
  }
  if (!haveSource) return false;
  // Parts split between connections are written in file order, but a record of any order
  // describes the same bytes.
  std::sort(read.Parts.begin(), read.Parts.end(),
            [](const FilePart& a, const FilePart& b) { return a.Start < b.Start; });
  if (inParts && !PartsCover(read.Parts, read.Total)) return false;
  record = read;
  return true;
}

std::string SealPartialRecord(const PartialRecord& record, const std::string& finalName,
                              std::uint64_t partialInode) {
  const std::string text =
      EncodePartialRecord(record) + kFileKey + " " + std::to_string(partialInode) + "\n";
  return text + kSealKey + " " + SealOfRecord(finalName, text) + "\n";
}

bool OpenPartialRecord(const std::string& text, const std::string& finalName,
                       PartialRecord& record, std::uint64_t& partialInode) {
  // The seal is the last line; it covers every byte before it.
  if (text.empty() || text.back() != '\n') return false;
  const std::size_t lineStart = text.rfind('\n', text.size() - 2);
  if (lineStart == std::string::npos) return false;
  const std::string body = text.substr(0, lineStart + 1);
  const std::string line = text.substr(lineStart + 1, text.size() - lineStart - 2);
  const std::string prefix = std::string(kSealKey) + " ";
  if (line.rfind(prefix, 0) != 0) return false;
  const std::string given = line.substr(prefix.size());
  const std::string expected = SealOfRecord(finalName, body);
  if (expected.empty() || given.size() != expected.size()) return false;
  unsigned char difference = 0;  // compared in full, whatever the first differing byte
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  if (difference != 0) return false;
  // The line of the partial file is the one before the seal.
  const std::size_t fileLine = body.rfind('\n', body.size() - 2);
  const std::string filePrefix = std::string(kFileKey) + " ";
  if (fileLine == std::string::npos ||
      body.compare(fileLine + 1, filePrefix.size(), filePrefix) != 0) {
    return false;
  }
  try {
    partialInode = std::stoull(body.substr(fileLine + 1 + filePrefix.size()));
  } catch (...) {
    return false;
  }
  return DecodePartialRecord(body.substr(0, fileLine + 1), record);
}

std::string ResultDownloadingElsewhere() { return "该任务正在另一处下载，未重复开始"_gbk; }

std::string PartialNameOf(const std::string& finalName) {
  return WithSuffix(finalName, kPartialSuffix);
}

std::string RecordNameOf(const std::string& finalName) {
  return WithSuffix(finalName, kRecordSuffix);
}

namespace {

std::string BesideFinal(const DownloadItem& item, std::string (*nameOf)(const std::string&)) {
  std::string path = item.SaveDir;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + core::Utf8ToGbk(nameOf(LocalFileNameUtf8(item.FileName)));
}

}  // namespace

std::string PartialFileOf(const DownloadItem& item) { return BesideFinal(item, PartialNameOf); }
std::string RecordFileOf(const DownloadItem& item) { return BesideFinal(item, RecordNameOf); }

PartialFile::~PartialFile() {
  Close();
  Release();
  if (dirFd_ >= 0) ::close(dirFd_);
}

void PartialFile::Release() {
  if (fd_ < 0) return;
  // A partial file made for this download that never got a byte goes with its record, while
  // the lock still keeps every other download of it away.
  struct stat info {};
  if (created_ && ::fstat(fd_, &info) == 0 && info.st_size == 0 && StillOurs()) {
    ::unlinkat(dirFd_, RecordNameOf(finalName_).c_str(), 0);
    ::unlinkat(dirFd_, PartialNameOf(finalName_).c_str(), 0);
  }
  ::close(fd_);  // the lock goes with the last descriptor
  fd_ = -1;
  created_ = false;
}

PrepareResult PartialFile::Prepare(const std::string& dir, const std::string& wantedName,
                                   const std::string& source) {
  Close();
  Release();
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = ::open(platform::ToNativePath(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return PrepareResult::kFailed;
  source_ = source;
  wanted_ = wantedName;
  record_ = PartialRecord{};
  record_.Source = source;
  resumable_ = 0;
  for (int number = 0; number < kMostNumbers; ++number) {
    const std::string name = CandidateName(wantedName, number);
    if (IsReservedName(name) || Exists(name)) continue;
    switch (ClaimPartial(name)) {
      case Claim::kOwn:
        finalName_ = name;
        return PrepareResult::kReady;
      case Claim::kElsewhere:
        finalName_ = name;
        return PrepareResult::kElsewhere;
      case Claim::kOther:
        continue;
      case Claim::kNone:
        break;
    }
    const std::string recordName = RecordNameOf(name);
    if (Exists(recordName)) {
      // A record without its partial file: a leftover of ours (the partial file was deleted;
      // its seal names the file it was written for) is replaced, any other record stays.
      PartialRecord left;
      std::uint64_t inode = 0;
      if (!ReadOwnRecord(name, left, inode) || left.Source != source_) continue;
      ::unlinkat(dirFd_, recordName.c_str(), 0);
    }
    const int fd = ::openat(dirFd_, PartialNameOf(name).c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // taken meanwhile
      return PrepareResult::kFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // another download opened it meanwhile
      ::close(fd);
      continue;
    }
    fd_ = fd;
    created_ = true;
    finalName_ = name;
    WriteRecord();
    return PrepareResult::kReady;
  }
  return PrepareResult::kFailed;
}

PartialFile::Claim PartialFile::ClaimPartial(const std::string& finalName) {
  // Only a regular file is opened at all (a device's open may act); O_NONBLOCK keeps a FIFO put
  // in its place meanwhile from hanging the open, and the descriptor is checked again.
  struct stat named {};
  if (::fstatat(dirFd_, PartialNameOf(finalName).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Claim::kNone : Claim::kOther;
  }
  if (!S_ISREG(named.st_mode)) return Claim::kOther;
  const int fd = ::openat(dirFd_, PartialNameOf(finalName).c_str(),
                          O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Claim::kNone : Claim::kOther;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !IsPrivateRegularFile(info)) {
    ::close(fd);
    return Claim::kOther;
  }
  PartialRecord record;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::uint64_t inode = 0;
    const bool elsewhere = errno == EWOULDBLOCK && ReadOwnRecord(finalName, record, inode) &&
                           inode == info.st_ino && record.Source == source_;
    ::close(fd);
    return elsewhere ? Claim::kElsewhere : Claim::kOther;
  }
  // Read under the lock: the download that held it last has written its last record.
  struct stat now {};
  std::uint64_t inode = 0;
  if (!ReadOwnRecord(finalName, record, inode) || inode != info.st_ino ||
      record.Source != source_ ||
      ::fstatat(dirFd_, PartialNameOf(finalName).c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      now.st_ino != info.st_ino || now.st_dev != info.st_dev) {
    ::close(fd);
    return Claim::kOther;
  }
  fd_ = fd;
  created_ = false;
  record_ = record;
  const bool validated = !record.ETag.empty() || !record.LastModified.empty();
  resumable_ = record.Parts.empty() && validated ? info.st_size : 0;
  return Claim::kOwn;
}

bool PartialFile::ReadOwnRecord(const std::string& finalName, PartialRecord& record,
                                std::uint64_t& inode) const {
  const int fd = ::openat(dirFd_, RecordNameOf(finalName).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !IsPrivateRegularFile(info)) {
    ::close(fd);
    return false;
  }
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while (text.size() < 65536 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return OpenPartialRecord(text, finalName, record, inode);
}

bool PartialFile::Exists(const std::string& name) const {
  struct stat info {};
  return ::fstatat(dirFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

bool PartialFile::StillOurs() const {
  struct stat held {};
  struct stat named {};
  return fd_ >= 0 && ::fstat(fd_, &held) == 0 &&
         ::fstatat(dirFd_, PartialNameOf(finalName_).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

bool PartialFile::PartsResumable() const {
  return !record_.Parts.empty() && record_.Total > 0 &&
         (!record_.ETag.empty() || !record_.LastModified.empty());
}

OpenResult PartialFile::Open(std::int64_t keep) {
  if (dirFd_ < 0 || fd_ < 0) return OpenResult::kFailed;
  // A file fetched in parts has holes: its length says nothing of the bytes it holds, so it is
  // never continued from its end.
  if (keep > 0 && !record_.Parts.empty()) return OpenResult::kNotThePartialFile;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !StillOurs()) return OpenResult::kNotThePartialFile;
  if (keep > 0 && info.st_size != keep) return OpenResult::kNotThePartialFile;
  if (keep == 0 && ::ftruncate(fd_, 0) != 0) return OpenResult::kFailed;
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return OpenResult::kFailed;
  std::FILE* file = ::fdopen(fd, "r+b");
  if (file == nullptr) {
    ::close(fd);
    return OpenResult::kFailed;
  }
  if (!Adopt(file, keep)) return OpenResult::kFailed;
  if (keep == 0) {
    record_.Parts.clear();
    WriteRecord();
  }
  return OpenResult::kOpened;
}

std::string PartialFile::CheckRoom(std::int64_t total, std::int64_t keep) {
  struct statvfs where {};
  struct stat info {};
  if (fd_ < 0 || total <= keep || ::fstatvfs(fd_, &where) != 0 || ::fstat(fd_, &info) != 0) {
    return {};
  }
  std::int64_t available = static_cast<std::int64_t>(where.f_bavail) *
                           static_cast<std::int64_t>(where.f_frsize);
  // Starting again from nothing gives back what the partial file holds now.
  if (keep == 0) available += static_cast<std::int64_t>(info.st_blocks) * 512;
  const std::int64_t needed = total - keep;
  if (needed <= available) return {};
  return "磁盘空间不足：需要 "_gbk + FormatSize(needed) + "，可用 "_gbk + FormatSize(available);
}

OpenResult PartialFile::OpenWhole(std::int64_t total, std::int64_t keep, int& fd) {
  fd = -1;
  if (dirFd_ < 0 || fd_ < 0 || total < 0 || keep < 0 || keep > total) return OpenResult::kFailed;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !StillOurs()) return OpenResult::kNotThePartialFile;
  if (keep > 0 && info.st_size != keep) return OpenResult::kNotThePartialFile;
  if (keep == 0 && ::ftruncate(fd_, 0) != 0) return OpenResult::kFailed;
  if (total > keep) {
    // The whole size at once: a disk without room for the file says so now, not part way. A
    // file system that cannot reserve gets a file with a hole, filled as the parts arrive; so
    // does a tmpfs, where reserving means clearing memory that the parts then write again (a
    // tmpfs without room fails the write that finds it full).
    struct statfs where {};
    const bool inMemory = ::fstatfs(fd_, &where) == 0 && where.f_type == TMPFS_MAGIC;
    int reserved = inMemory ? ::ftruncate(fd_, total) : ::fallocate(fd_, 0, 0, total);
    if (reserved != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) {
      reserved = ::ftruncate(fd_, total);
    }
    if (reserved != 0) {
      const int error = errno;
      // A reserve that fails part way keeps what it allocated: give it back, beyond the kept
      // bytes and the end alike.
      ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, keep, total - keep);
      ::ftruncate(fd_, keep);
      if (created_) {
        ::unlinkat(dirFd_, RecordNameOf(finalName_).c_str(), 0);
        ::unlinkat(dirFd_, PartialNameOf(finalName_).c_str(), 0);
        created_ = false;
        ::close(fd_);
        fd_ = -1;
      }
      return error == ENOSPC || error == EFBIG || error == EDQUOT ? OpenResult::kNoRoom
                                                                    : OpenResult::kFailed;
    }
  }
  fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return fd >= 0 ? OpenResult::kOpened : OpenResult::kFailed;
}

bool PartialFile::SaveParts(std::int64_t total, const std::string& etag,
                            const std::string& lastModified, const std::vector<FilePart>& parts) {
  record_.Source = source_;
  record_.Total = total;
  record_.ETag = etag;
  record_.LastModified = lastModified;
  record_.Parts = parts;
  return WriteRecord();
}

std::int64_t PartialFile::Size() const {
  struct stat info {};
  if (fd_ < 0 || !StillOurs() || ::fstat(fd_, &info) != 0) return -1;
  return info.st_size;
}

std::string PartialFile::Validator() const {
  return record_.ETag.empty() ? record_.LastModified : record_.ETag;
}

void PartialFile::Describe(std::int64_t total, const std::string& etag,
                           const std::string& lastModified) {
  record_.Source = source_;
  record_.Total = total;
  record_.ETag = etag;
  record_.LastModified = lastModified;
  record_.Parts.clear();  // written from its start, by one connection
  WriteRecord();
}

bool PartialFile::WriteRecord() {
  if (dirFd_ < 0 || fd_ < 0) return false;
  // Written to a new file beside the record and moved over it: a process killed at any moment
  // leaves the old record or the new one, never a record cut short. The new file is made
  // exclusively under a name of its own, so no other file is ever opened for it.
  const std::string record = RecordNameOf(finalName_);
  std::string fresh;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    fresh = WithSuffix(finalName_, ".qtpart.rec." + std::to_string(::getpid()) + "-" +
                                       std::to_string(recordWrites_++));
    fd = ::openat(dirFd_, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0644);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  struct stat held {};
  if (::fstat(fd_, &held) != 0) {
    ::close(fd);
    ::unlinkat(dirFd_, fresh.c_str(), 0);
    return false;
  }
  const std::string text = SealPartialRecord(record_, finalName_, held.st_ino);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0 || !written ||
      ::renameat(dirFd_, fresh.c_str(), dirFd_, record.c_str()) != 0) {
    ::unlinkat(dirFd_, fresh.c_str(), 0);
    return false;
  }
  return true;
}

bool PartialFile::Finish() {
  if (!Close() || dirFd_ < 0 || fd_ < 0 || !StillOurs()) return false;
  const std::string partial = PartialNameOf(finalName_);
  const std::string record = RecordNameOf(finalName_);
  std::string target = finalName_;
  for (int number = 1; IsReservedName(target) || !RenameNoReplace(dirFd_, partial, target);
       ++number) {
    // A file took the final name meanwhile: it stays, the download takes the next free number.
    if ((!IsReservedName(target) && errno != EEXIST) || number >= kMostNumbers) return false;
    target = CandidateName(wanted_, number);
  }
  ::unlinkat(dirFd_, record.c_str(), 0);
  finalName_ = target;
  created_ = false;
  ::close(fd_);
  fd_ = -1;
  return true;
}

}  // namespace qitong::transfer

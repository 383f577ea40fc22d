// PartialFile: a download's own partial file and its record, reached through the open save
// folder, and the move to the final name.
#include "transfer/partial_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include "core/text.h"
#include "platform/file_system.h"
#include "transfer/transfer_item.h"

namespace qitong::transfer {

namespace {

constexpr const char* kPartialSuffix = ".qtpart";
constexpr const char* kRecordSuffix = ".qtpart.rec";
constexpr const char* kRecordHeader = "qitong-partial 1";
constexpr const char* kPartsRecordHeader = "qitong-partial 2";
// The most parts a record may name (far more than connections are ever opened).
constexpr std::size_t kMostParts = 4096;
// Names tried before giving up on a folder full of "name (n)" files.
constexpr int kMostNumbers = 10000;

// `finalName` with `suffix`, its stem cut so that the whole stays within the name limit.
std::string WithSuffix(const std::string& finalName, const std::string& suffix) {
  std::string base = finalName;
  if (base.size() + suffix.size() > kMaxFileNameBytes) {
    // Cut at a UTF-8 character boundary: never inside a sequence (10xxxxxx bytes follow a lead).
    std::size_t cut = kMaxFileNameBytes - suffix.size();
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return base + suffix;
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
  if (inParts && !PartsCover(read.Parts, read.Total)) return false;
  record = read;
  return true;
}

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
  if (dirFd_ >= 0) ::close(dirFd_);
}

bool PartialFile::Prepare(const std::string& dir, const std::string& wantedName,
                          const std::string& source) {
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = ::open(platform::ToNativePath(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return false;
  source_ = source;
  wanted_ = wantedName;
  record_ = PartialRecord{};
  record_.Source = source;
  resumable_ = 0;
  ownPartial_ = false;
  for (int number = 0; number < kMostNumbers; ++number) {
    const std::string name = number == 0 ? wantedName : NumberedFileName(wantedName, number);
    PartialRecord found;
    if (IsOwnPartial(name, found)) {
      finalName_ = name;
      record_ = found;
      ownPartial_ = true;
      resumable_ = found.Parts.empty() ? std::max<std::int64_t>(0, Size()) : 0;
      return true;
    }
    if (!Exists(name) && !Exists(PartialNameOf(name)) && !Exists(RecordNameOf(name))) {
      finalName_ = name;
      return true;
    }
  }
  return false;
}

bool PartialFile::Exists(const std::string& name) const {
  struct stat info {};
  return ::fstatat(dirFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

bool PartialFile::IsOwnPartial(const std::string& finalName, PartialRecord& record) const {
  struct stat info {};
  if (::fstatat(dirFd_, PartialNameOf(finalName).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return false;
  }
  const int fd =
      ::openat(dirFd_, RecordNameOf(finalName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while (text.size() < 65536 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return DecodePartialRecord(text, record) && record.Source == source_;
}

OpenResult PartialFile::Open(std::int64_t keep) {
  if (dirFd_ < 0) return OpenResult::kFailed;
  const std::string name = PartialNameOf(finalName_);
  // A file fetched in parts has holes: its length says nothing of the bytes it holds, so it is
  // never continued from its end.
  if (keep > 0 && !record_.Parts.empty()) return OpenResult::kNotThePartialFile;
  if (keep > 0) {
    const int fd = ::openat(dirFd_, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? OpenResult::kNotThePartialFile : OpenResult::kFailed;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != keep) {
      ::close(fd);
      return OpenResult::kNotThePartialFile;
    }
    std::FILE* file = ::fdopen(fd, "r+b");
    if (file == nullptr) {
      ::close(fd);
      return OpenResult::kFailed;
    }
    return Adopt(file, keep) ? OpenResult::kOpened : OpenResult::kFailed;
  }
  // From the start: this download's own partial file is emptied, a new one is made exclusively
  // (whatever else took the name meanwhile is left alone).
  const int flags = ownPartial_ ? (O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)
                                : (O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
  const int fd = ::openat(dirFd_, name.c_str(), flags, 0644);
  if (fd < 0) return OpenResult::kFailed;
  ownPartial_ = true;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    return OpenResult::kFailed;
  }
  if (!Adopt(file, 0)) return OpenResult::kFailed;
  record_.Parts.clear();
  WriteRecord();
  return OpenResult::kOpened;
}

OpenResult PartialFile::OpenWhole(std::int64_t total, std::int64_t keep, int& fd) {
  fd = -1;
  if (dirFd_ < 0 || total < 0 || keep < 0 || keep > total) return OpenResult::kFailed;
  const std::string name = PartialNameOf(finalName_);
  int file = -1;
  if (keep > 0) {
    file = ::openat(dirFd_, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return errno == ENOENT ? OpenResult::kNotThePartialFile : OpenResult::kFailed;
    struct stat info {};
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != keep) {
      ::close(file);
      return OpenResult::kNotThePartialFile;
    }
  } else {
    const int flags = ownPartial_ ? (O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)
                                  : (O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    file = ::openat(dirFd_, name.c_str(), flags, 0644);
    if (file < 0) return OpenResult::kFailed;
    ownPartial_ = true;
  }
  if (total > keep) {
    // The whole size at once: a disk without room for the file says so now, not part way. A
    // file system that cannot reserve gets a file with a hole, filled as the parts arrive; so
    // does a tmpfs, where reserving means clearing memory that the parts then write again (a
    // tmpfs without room fails the write that finds it full).
    struct statfs where {};
    const bool inMemory = ::fstatfs(file, &where) == 0 && where.f_type == TMPFS_MAGIC;
    int reserved = inMemory ? ::ftruncate(file, total) : ::fallocate(file, 0, 0, total);
    if (reserved != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) {
      reserved = ::ftruncate(file, total);
    }
    if (reserved != 0) {
      const int error = errno;
      ::close(file);
      return error == ENOSPC || error == EFBIG || error == EDQUOT ? OpenResult::kNoRoom
                                                                    : OpenResult::kFailed;
    }
  }
  fd = file;
  return OpenResult::kOpened;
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
  if (dirFd_ < 0 ||
      ::fstatat(dirFd_, PartialNameOf(finalName_).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return -1;
  }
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
  const std::string text = EncodePartialRecord(record_);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0 || !written ||
      ::renameat(dirFd_, fresh.c_str(), dirFd_, record.c_str()) != 0) {
    ::unlinkat(dirFd_, fresh.c_str(), 0);
    return false;
  }
  return true;
}

bool PartialFile::Finish() {
  if (!Close() || dirFd_ < 0) return false;
  const std::string partial = PartialNameOf(finalName_);
  const std::string record = RecordNameOf(finalName_);
  std::string target = finalName_;
  for (int number = 1; !RenameNoReplace(dirFd_, partial, target); ++number) {
    // A file took the final name meanwhile: it stays, the download takes the next free number.
    if (errno != EEXIST || number >= kMostNumbers) return false;
    target = NumberedFileName(wanted_, number);
  }
  ::unlinkat(dirFd_, record.c_str(), 0);
  finalName_ = target;
  return true;
}

}  // namespace qitong::transfer

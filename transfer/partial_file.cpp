// PartialFile: a download's own partial file and its record, reached through the open save
// folder, and the move to the final name.
#include "transfer/partial_file.h"

#include <fcntl.h>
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
  std::string text = std::string(kRecordHeader) + "\n";
  text += "source " + OneLine(record.Source) + "\n";
  text += "total " + std::to_string(record.Total) + "\n";
  text += "etag " + OneLine(record.ETag) + "\n";
  text += "last-modified " + OneLine(record.LastModified) + "\n";
  return text;
}

bool DecodePartialRecord(const std::string& text, PartialRecord& record) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kRecordHeader) return false;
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
    }
  }
  if (!haveSource) return false;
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
      resumable_ = std::max<std::int64_t>(0, Size());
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
  WriteRecord();
  return OpenResult::kOpened;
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
  WriteRecord();
}

bool PartialFile::WriteRecord() {
  const int fd = ::openat(dirFd_, RecordNameOf(finalName_).c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string text = EncodePartialRecord(record_);
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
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

// Files that are always rewritten whole: reading one with its identity, replacing one atomically,
// and the lock that writers in several processes take around a read-modify-write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qitong::platform {

// Paths here are native (UTF-8) names, as ToNativePath (file_system.h) gives them. Every routine
// is thread-safe.

// What tells one version of a file from another without reading it: a rewrite by rename gives a
// new inode, an edit in place a new size or modification time. Edits in place of the same size
// within the file system's clock tick cannot be told apart; see ChangedSince.
struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;  // st_mtim in nanoseconds since the epoch
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file as it is now (stat, no open); nullopt when it is missing or cannot be
// looked at.
std::optional<FileIdentity> IdentityOf(const std::string& nativePath);

// True when a copy read at `readAtNs` (CLOCK_REALTIME) of a file of identity `known` may no
// longer be the file that has identity `now`: the identities differ, or the file was modified so
// shortly before the copy was read that a later edit in place within the same clock tick would
// leave the identity as it was.
bool ChangedSince(const FileIdentity& known, std::int64_t readAtNs,
                  const std::optional<FileIdentity>& now);

// Now, CLOCK_REALTIME in nanoseconds (the clock of file times).
std::int64_t RealTimeNs();

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the whole file into `content` and, when `identity` is given, the identity of the very
// file read (fstat of the open file, so a rename between look and read cannot mix them).
ReadResult ReadWholeFile(const std::string& nativePath, std::string& content,
                         FileIdentity* identity = nullptr);

// Replaces the file by `content` so that a reader, or the disk after a power failure, sees either
// the old or the new file, never a mixture or an empty one: a temporary file
// "<file>.tmp-XXXXXX" in the same directory, mode 0600, flushed, renamed over the file, then the
// directory flushed. `written`, when given, receives the identity of the new file. False when
// nothing was replaced (no temporary file could be made or written: a missing or read-only
// directory, a full disk).
bool ReplaceFileAtomically(const std::string& nativePath, std::string_view content,
                           FileIdentity* written = nullptr);

// The lock of writers of one file across processes (the window program and the command line, or
// two command-line runs): an exclusive flock on "<file>.lock" beside the file, held from the
// reading of the file to the rename of its new content. The file itself cannot carry the lock,
// as every write replaces it by another one. The lock belongs to the open file, so it ends when
// the holder closes it or dies, and two holders in one process exclude each other as well; the
// lock file stays and is never removed (a removal could let two writers lock two different
// files). When the lock file cannot be opened the write goes on unlocked: in a directory where it
// cannot be made, the write itself fails.
//
// The first holder in a process also removes the temporary files that writers killed before
// their rename left ("<file>.tmp-XXXXXX": six letters or digits, a regular file of the user with
// mode 0600 and one link): while the lock is held no cooperating writer has one in flight.
class FileWriteLock {
 public:
  explicit FileWriteLock(const std::string& nativePath);
  ~FileWriteLock();
  // True when the lock file was opened and locked: no other cooperating writer is under way.
  bool Held() const { return fd_ >= 0; }
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace qitong::platform

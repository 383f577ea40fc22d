// Files reached through an open folder: made exclusively, looked at without following links,
// locked for one holder, renamed without replacing, written at an offset, reserved on disk.
// The descriptors are the C library's (on Windows its descriptors over file handles), so a
// caller can hand one to fdopen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qitong::platform {

// Names are single UTF-8 names inside `folder`, a descriptor from OpenFolder; with kNoFolder a
// name is a whole native path instead. Failures leave errno set (ENOENT, EEXIST, EWOULDBLOCK
// and ENOSPC are the ones callers tell apart). Every routine is thread-safe.
constexpr int kNoFolder = -1;

// What a caller needs to know of a file.
struct FileFacts {
  bool Regular = false;
  bool Link = false;         // a symbolic link (on Windows any reparse point)
  bool OwnedBySelf = false;  // the file belongs to the user running this program
  bool Private = false;      // no one but its owner may read or write it
  std::uint64_t Links = 0;   // hard links
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;   // on Windows the file index within the volume
  std::int64_t Size = 0;
  std::int64_t Allocated = 0;  // bytes the file takes on disk
};

// Opens the folder `nativePath` for the routines below; -1 on failure. Close it with CloseFile.
int OpenFolder(const std::string& nativePath);

enum class OpenMode {
  kRead,              // an existing file, read only
  kReadWrite,         // an existing file
  kCreateNew,         // read and write, made here: fails with EEXIST when the name is taken
  kCreateNewPrivate,  // as kCreateNew, write only, for its owner alone
};

// Opens `name` in `folder` without ever following a link at the name and without waiting on a
// FIFO; -1 on failure. New files are made for the owner's group to read as well unless private.
int OpenIn(int folder, const std::string& name, OpenMode mode);

// The facts of an open file, and of `name` in `folder` as it stands (a link is not followed).
bool FactsOf(int fd, FileFacts& facts);
bool FactsIn(int folder, const std::string& name, FileFacts& facts);

// Removes the file `name`.
bool RemoveIn(int folder, const std::string& name);
// Moves `from` to `to`, replacing a file at `to` at once (a reader sees one or the other).
bool RenameIn(int folder, const std::string& from, const std::string& to);
// Moves `from` to `to` only when `to` is free: fails with EEXIST when a file is there.
bool RenameNoReplaceIn(int folder, const std::string& from, const std::string& to);

// The exclusive lock of one open file, without waiting: false with EWOULDBLOCK when another open
// file (of this process or another) holds it. It ends when the last descriptor of the open file
// is closed; one taken through a descriptor holds for its duplicates.
bool TryLockFile(int fd);

// Sets the file's length (a longer file reads zeros in the new stretch).
bool ResizeFile(int fd, std::int64_t size);

enum class ReserveResult { kReserved, kNoRoom, kFailed };
// Makes the file `size` bytes long with its blocks allocated where the file system can, so that a
// disk without room says so now; where it cannot (or where reserving would mean writing the whole
// stretch, as on a tmpfs) the file only gets its length. A reserve that fails gives back what it
// took beyond `keep` and leaves the file `keep` bytes long.
ReserveResult ReserveFile(int fd, std::int64_t keep, std::int64_t size);

// Bytes the current user may still write on the file system of the open file; -1 when unknown.
std::int64_t FreeBytesOf(int fd);

// A second descriptor of the same open file (sharing its lock and position).
int DuplicateFile(int fd);

// Writes `size` bytes of `data` at `offset` (the file position is left unspecified: threads
// writing through one descriptor each give their offsets); the number of
// bytes written (at least one unless `size` is 0), or -1.
std::int64_t WriteAt(int fd, const void* data, std::size_t size, std::int64_t offset);
// read() and write() of the open file: bytes transferred, or -1 (EINTR is retried).
std::int64_t ReadSome(int fd, void* data, std::size_t size);
std::int64_t WriteSome(int fd, const void* data, std::size_t size);
// Closes the descriptor; false when the last writes could not be completed.
bool CloseFile(int fd);

// The process's id, to tell files of concurrent processes apart by name.
int ProcessId();

}  // namespace qitong::platform

// The seal of a partial file's record: HMAC-SHA-256 under a per-user key kept beside the
// configuration file.
#include "transfer/partial_seal.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "core/config.h"
#include "core/places.h"
#include "platform/file_system.h"

namespace qitong::transfer {

namespace {

constexpr std::size_t kKeyBytes = 32;
using Key = std::array<unsigned char, kKeyBytes>;

bool RandomBytes(Key& key) {
  std::size_t got = 0;
  while (got < key.size()) {
    const ssize_t n = ::getrandom(key.data() + got, key.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The key in `path` when it is a regular file of ours, private, of exactly the key's size.
bool ReadKey(const std::string& path, Key& key) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(key.size()) &&
            ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  ::close(fd);
  return ok;
}

// Makes the key file: written whole under a name of its own, then linked to `path`, so that
// another process never reads a key cut short; one that made it first wins.
bool MakeKey(const std::string& path, Key& key) {
  if (!RandomBytes(key)) return false;
  const std::string fresh = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  const bool closed = ::close(fd) == 0;
  const bool linked = written && closed && ::link(fresh.c_str(), path.c_str()) == 0;
  ::unlink(fresh.c_str());
  return linked;
}

const Key& UserKey() {
  static Key key{};
  static std::once_flag once;
  std::call_once(once, [] {
    std::string config = platform::ToNativePath(core::ConfigFile());
    const std::size_t slash = config.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : config.substr(0, slash + 1);
    // Without a folder of its own (no configuration place set) the key lives in this process.
    if (dir.empty()) {
      if (!RandomBytes(key)) key.fill(0);
      return;
    }
    const std::string path = dir + "partial-key";
    if (ReadKey(path, key)) return;
    if (core::UsesXdgPlaces()) core::EnsureConfigFolder();
    if (MakeKey(path, key)) return;
    if (ReadKey(path, key)) return;  // another process made it meanwhile
    if (!RandomBytes(key)) key.fill(0);
  });
  return key;
}

}  // namespace

std::string SealOfRecord(std::string_view finalName, std::string_view text) {
  std::string message;
  message.reserve(finalName.size() + 1 + text.size());
  message.append(finalName);
  message.push_back('\0');  // a name holds no zero byte, so name and text cannot be shifted
  message.append(text);
  const Key& key = UserKey();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
           &length) == nullptr) {
    return {};
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace qitong::transfer

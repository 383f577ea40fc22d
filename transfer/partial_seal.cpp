// The seal of a partial file's record: HMAC-SHA-256 under a per-user key kept beside the
// configuration file.
#include "transfer/partial_seal.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "core/config.h"
#include "core/places.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "platform/file_system.h"
#include "platform/folder_files.h"

namespace qitong::transfer {

namespace {

constexpr std::size_t kKeyBytes = 32;
using Key = std::array<unsigned char, kKeyBytes>;

// From the system's generator (OpenSSL seeds from it and fails when it cannot).
bool RandomBytes(Key& key) { return RAND_bytes(key.data(), static_cast<int>(key.size())) == 1; }

// The key in `path` when it is a regular file of ours, private, of exactly the key's size.
bool ReadKey(const std::string& path, Key& key) {
  const int fd = platform::OpenIn(platform::kNoFolder, path, platform::OpenMode::kRead);
  if (fd < 0) return false;
  platform::FileFacts info{};
  const auto size = static_cast<std::int64_t>(key.size());
  bool ok = platform::FactsOf(fd, info) && info.Regular && info.OwnedBySelf && info.Private &&
            info.Size == size && platform::ReadSome(fd, key.data(), key.size()) == size;
  platform::CloseFile(fd);
  return ok;
}

// Makes the key file: written whole under a name of its own, then moved to `path` where no file
// is, so that another process never reads a key cut short; one that made it first wins.
bool MakeKey(const std::string& path, Key& key) {
  if (!RandomBytes(key)) return false;
  const std::string fresh = path + ".tmp-" + std::to_string(platform::ProcessId());
  const int fd =
      platform::OpenIn(platform::kNoFolder, fresh, platform::OpenMode::kCreateNewPrivate);
  if (fd < 0) return false;
  const bool written = platform::WriteSome(fd, key.data(), key.size()) ==
                       static_cast<std::int64_t>(key.size());
  const bool closed = platform::CloseFile(fd);
  const bool moved =
      written && closed && platform::RenameNoReplaceIn(platform::kNoFolder, fresh, path);
  if (!moved) platform::RemoveIn(platform::kNoFolder, fresh);
  return moved;
}

// Where the key lives when the folder of the configuration cannot hold it (a folder the user
// may not write, one shared with another user who made the key there): the user's runtime
// folder, when it is a private folder of ours, one key per configuration file as for the
// session; empty when there is none.
std::string RuntimeKeyPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || !platform::IsAbsolutePath(runtime) ||
      !platform::IsOwnPrivateDirectory(runtime)) {
    return {};
  }
  return std::string(runtime) + "/qitong-partial-key-" +
         core::Md5Hex(core::ConfigFile()).substr(0, 12);
}

const Key& UserKey() {
  static Key key{};
  static std::once_flag once;
  std::call_once(once, [] {
    std::string config = platform::ToNativePath(core::ConfigFile());
    const std::size_t slash = config.rfind('/');
    // Without a place for the configuration (no run folder chosen, as in a tool or a test that
    // chose none, and no folder named) the key lives in this process. A name without a folder
    // part in a program that chose its places ("--config config") is a file of the current
    // folder.
    if (config.empty() || (slash == std::string::npos && core::RunDir().empty())) {
      if (!RandomBytes(key)) key.fill(0);
      return;
    }
    const std::string dir =
        slash == std::string::npos ? std::string() : config.substr(0, slash + 1);
    const std::string path = dir + "partial-key";
    if (ReadKey(path, key)) return;
    if (core::UsesXdgPlaces()) core::EnsureConfigFolder();
    if (MakeKey(path, key)) return;
    if (ReadKey(path, key)) return;  // another process made it meanwhile
    const std::string runtimePath = RuntimeKeyPath();
    if (!runtimePath.empty()) {
      if (ReadKey(runtimePath, key)) return;
      if (MakeKey(runtimePath, key)) return;
      if (ReadKey(runtimePath, key)) return;
    }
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
  return core::LowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace qitong::transfer

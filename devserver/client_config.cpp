// Writes a client configuration that points the client at a running emulator.
#include "devserver/client_config.h"

#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/file_system.h"
#include "platform/profile_file.h"

namespace qitong::devserver {

bool WriteClientSettings(const std::string& path, const ClientSettings& settings) {
  using platform::Utf8ToCp936;
  const std::string file = Utf8ToCp936(path);
  const std::string section = Utf8ToCp936("服务");
  const std::vector<std::pair<const char*, const std::string*>> keys = {
      {"账号主机", &settings.accountHost}, {"分享主机", &settings.shareHost},
      {"分享域名", &settings.shareDomain}, {"注册主机", &settings.registerHost},
      {"发布页", &settings.releasePage},   {"证书文件", &settings.caFile},
  };
  // A missing folder is made, the last one owner-only (the file may later hold a session), so
  // that the configuration of an installed client (~/.config/qitong-disk/config) can be written
  // before that client ever ran.
  if (const std::size_t slash = file.rfind('/'); slash != std::string::npos && slash > 0) {
    platform::EnsurePrivateDirectory(file.substr(0, slash));
  }
  for (const auto& [key, value] : keys) {
    if (!platform::WriteProfileString(file, section, Utf8ToCp936(key), Utf8ToCp936(*value)))
      return false;
  }
  return true;
}

}  // namespace qitong::devserver

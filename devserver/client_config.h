// Writes a client configuration that points the client at a running emulator.
#pragma once

#include <string>

namespace qitong::devserver {

// Values of section "服务" (UTF-8 here; written in code page 936).
struct ClientSettings {
  std::string accountHost;   // 账号主机
  std::string shareHost;     // 分享主机
  std::string shareDomain;   // 分享域名
  std::string registerHost;  // 注册主机
  std::string releasePage;   // 发布页
  std::string caFile;        // 证书文件
};

// Stores the six keys in section "服务" of the profile file `path` (a UTF-8 file-system path),
// keeping every other line of an existing file. The file is written atomically, owner-only; a
// missing folder is made first (the last one owner-only).
bool WriteClientSettings(const std::string& path, const ClientSettings& settings);

}  // namespace qitong::devserver

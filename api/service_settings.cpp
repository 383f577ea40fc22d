// The service's hosts and fixed values from section "服务" of the configuration file.
#include "api/service_settings.h"

#include "core/config.h"
#include "core/text.h"
#include "net/tls_settings.h"

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;

// The stored value of `utf8Key`, or `def` when the key is missing or empty (an empty host
// would only give broken addresses).
std::string Setting(const char* utf8Key, std::string_view def) {
  static const std::string kSection = "服务"_gbk;
  std::string value = core::ReadConfigValue(kSection, core::Utf8ToGbk(utf8Key), "");
  return value.empty() ? std::string(def) : value;
}

}  // namespace

std::string AccountHost() { return Setting("账号主机", kDefaultAccountHost); }

std::string ShareHost() { return Setting("分享主机", kDefaultShareHost); }

std::string ShareDomain() {
  const std::string stored = Setting("分享域名", "");
  if (!stored.empty()) return stored;
  const std::string host = ShareHost();
  const auto dot = host.find('.');
  if (dot == std::string::npos) return host;
  return host.substr(dot + 1);
}

std::string RegisterHost() { return Setting("注册主机", kDefaultRegisterHost); }

std::string ReleasePageUrl() {
  const std::string stored = Setting("发布页", "");
  return stored.empty() ? ShareBase() + "/b0release" : stored;
}

std::string FormHash() { return Setting("表单哈希", kDefaultFormHash); }

// One lookup for the transport and the rest of the system (net cannot depend on api).
std::string CaFile() { return net::ExtraCaFile(); }

std::string AccountUrl(std::string_view path) {
  return "https://" + AccountHost() + std::string(path);
}

std::string ShareUrl(std::string_view path) { return ShareBase() + std::string(path); }

std::string RegisterUrl(std::string_view path) {
  return "https://" + RegisterHost() + std::string(path);
}

std::string ShareBase() { return "https://" + ShareHost(); }

}  // namespace qitong::api

// The extra CA file setting, read from the configuration file.
#include "net/tls_settings.h"

#include "core/config.h"
#include "core/text.h"

namespace qitong::net {

std::string ExtraCaFile() {
  using core::literals::operator""_gbk;
  static const std::string kSection = "服务"_gbk;
  static const std::string kKey = "证书文件"_gbk;
  return core::ReadConfigValue(kSection, kKey, "");
}

}  // namespace qitong::net

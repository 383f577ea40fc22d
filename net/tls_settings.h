// Where the transport finds the certificates it trusts besides the system store.
#pragma once

#include <string>

namespace qitong::net {

// The directory of the system's trusted certificates (hashed names), always trusted.
inline constexpr const char* kSystemCaDirectory = "/etc/ssl/certs";

// The extra CA certificate file to trust: the setting "证书文件" of section "服务" of the
// configuration file, as stored (code page 936 path); empty text when none is set. Read from the
// file at every call, so a change takes effect with the next request. Thread-safe.
std::string ExtraCaFile();

}  // namespace qitong::net

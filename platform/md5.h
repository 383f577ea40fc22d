// MD5 digest (RFC 1321) through OpenSSL.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qitong::platform {

using Md5Digest = std::array<unsigned char, 16>;

// The MD5 digest of `bytes`; std::nullopt only when the crypto library fails. Thread-safe.
std::optional<Md5Digest> ComputeMd5(std::string_view bytes);

}  // namespace qitong::platform

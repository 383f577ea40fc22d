// MD5 digest through the OpenSSL EVP interface.
#include "platform/md5.h"

#include <openssl/evp.h>

namespace qitong::platform {

// Hashes the bytes in one pass through OpenSSL's digest interface. The && chain stops at the first
// failing step, and the context, once created, is freed on success and failure alike.
std::optional<Md5Digest> ComputeMd5(std::string_view bytes) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return std::nullopt;
  Md5Digest digest{};
  unsigned int length = 0;
  bool ok = EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1 &&
            EVP_DigestUpdate(context, bytes.data(), bytes.size()) == 1 &&
            EVP_DigestFinal_ex(context, digest.data(), &length) == 1 && length == digest.size();
  EVP_MD_CTX_free(context);
  if (!ok) return std::nullopt;
  return digest;
}

}  // namespace qitong::platform

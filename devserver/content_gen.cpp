// Deterministic file contents: any byte of a fixture file computed from its id and position.
#include <openssl/evp.h>

#include <cstring>

#include "devserver/emulator.h"
#include "devserver/text_util.h"

namespace qitong::devserver {
namespace {

// Computes the bytes of a fixture file from its id and position, so nothing has to be stored.
// SeedOf turns the id into a seed, Block mixes the seed with a block index, and Fill writes out
// the bytes asked for. GeneratedContent uses them for a single range and GeneratedContentSha256
// for the whole stream, so ranges and hash agree. Changing a constant changes generated contents
// and their hashes.
uint64_t SeedOf(std::string_view fileId) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : fileId) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// splitmix64 of the block index: every 8-byte block is independent, so ranges cost nothing extra.
uint64_t Block(uint64_t seed, uint64_t index) {
  uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The first block may be entered in the middle: offset 13 is block 1, shift 5, so the first pass
// writes 3 bytes and the next starts at block 2, shift 0.
void Fill(uint64_t seed, uint64_t offset, char* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    uint64_t position = offset + done;
    uint64_t block = Block(seed, position / 8);
    unsigned shift = static_cast<unsigned>(position % 8);
    for (unsigned k = shift; k < 8 && done < length; ++k) {
      out[done++] = static_cast<char>((block >> (8 * k)) & 0xFF);
    }
  }
}

}  // namespace

std::string GeneratedContent(std::string_view fileId, uint64_t offset, uint64_t length) {
  std::string out(static_cast<size_t>(length), '\0');
  Fill(SeedOf(fileId), offset, out.data(), out.size());
  return out;
}

// Hashes in pieces of 1 MiB to keep memory flat; size 0 skips the loop and gives the hash of empty
// input.
std::string GeneratedContentSha256(std::string_view fileId, uint64_t size) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  uint64_t seed = SeedOf(fileId);
  std::string buffer(1 << 20, '\0');
  for (uint64_t offset = 0; offset < size; offset += buffer.size()) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - offset));
    Fill(seed, offset, buffer.data(), length);
    EVP_DigestUpdate(ctx, buffer.data(), length);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  EVP_DigestFinal_ex(ctx, digest, &digestSize);
  EVP_MD_CTX_free(ctx);
  return HexOf(std::string_view(reinterpret_cast<const char*>(digest), digestSize));
}

}  // namespace qitong::devserver

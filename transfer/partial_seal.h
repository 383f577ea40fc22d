// The seal of a partial file's record: a keyed digest that only this user's program can make,
// so that a record found in a download folder proves it was written by us for that file name.
#pragma once

#include <string>
#include <string_view>

namespace qitong::transfer {

// The seal (64 lower-case hexadecimal digits, HMAC-SHA-256) of the record text `text` for the
// final name `finalName` (UTF-8), under this user's key. The key is 32 random bytes in
// "partial-key" beside the configuration file (owner-only, made on first use); when that file
// cannot be made or is not a private regular file of ours, a key of this process alone is used
// (records then prove themselves within this run only). Empty only when the crypto library
// fails. Thread-safe.
std::string SealOfRecord(std::string_view finalName, std::string_view text);

}  // namespace qitong::transfer

// The ".ke" rule for names of files stored with an extra ".ke" suffix.
#include "share/ke_extension.h"

#include "core/text.h"

namespace qitong::share {

namespace {

// Byte comparison is safe here: "." and "*" never occur as the second byte of a two-byte
// character, so a suffix that starts with "." starts at a character boundary.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string TrimKeExtension(std::string_view name, bool smartKeExtension) {
  if (!smartKeExtension || !EndsWith(name, ".ke")) return std::string(name);
  std::string_view shortened = name.substr(0, name.size() - 3);
  if (core::FileExtension(shortened).empty()) return std::string(name);
  if (EndsWith(shortened, ".*")) shortened.remove_suffix(2);
  return std::string(shortened);
}

}  // namespace qitong::share

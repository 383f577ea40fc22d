// The ".ke" rule: names of files that the service stores with an extra ".ke" suffix.
#pragma once

#include <string>
#include <string_view>

namespace qitong::share {

// The name after the ".ke" rule, when `smartKeExtension` is on: a name ending in ".ke" (exact
// case) whose rest has a file extension loses the ".ke", and then a trailing ".*" as well
// ("a.zip.ke" gives "a.zip", "a.*.ke" gives "a", "readme.ke" stays). Otherwise the name is
// returned unchanged. Pure, thread-safe.
std::string TrimKeExtension(std::string_view name, bool smartKeExtension);

}  // namespace qitong::share

// The run directory: the one process-wide setting of the client besides its configuration file.
#pragma once

#include <string>
#include <string_view>

namespace qitong::core {

// The directory of the executable (or what start-up chose instead), ending in one "/"; the
// configuration file and the default download folder live there. Empty until set. Set once at
// start-up, before any worker exists; read from any thread.
std::string RunDir();
// Sets it; a missing "/" at the end is added (empty text stays empty). Thread-safe.
void SetRunDir(std::string_view dir);

}  // namespace qitong::core

// The run directory: the one process-wide setting of the client besides its configuration file.
#pragma once

#include <string>
#include <string_view>

namespace qitong::core {

// The directory that holds the configuration file, ending in one "/": the executable's own in
// portable mode (the default download folder "download/" is there too), the XDG configuration
// folder of an installed program (core/places.h), or what a test chose. Empty until set. Set once at
// start-up, before any worker exists; read from any thread.
std::string RunDir();
// Sets it; a missing "/" at the end is added (empty text stays empty). Thread-safe.
void SetRunDir(std::string_view dir);

}  // namespace qitong::core

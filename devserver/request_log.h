// An optional file log of every request the emulators receive, to compare what the client sends
// before and after a change (scripts/request-log).
#pragma once

#include "devserver/emulator.h"

namespace qitong::devserver {

// When QITONG_REQUEST_LOG_DIR names a directory, appends `request` (host kind, head and body,
// byte for byte) to a file in it named after the running test (the --gtest_filter of the
// process, else the program name). Does nothing otherwise. Thread-safe.
void AppendToRequestLog(const RecordedRequest& request);

}  // namespace qitong::devserver

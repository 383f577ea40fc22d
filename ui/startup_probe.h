// A measuring hook for the start-up benchmark: the first paint of the first window reports the
// time since the process started and the memory in use, then the program ends.
#pragma once

class QWidget;

namespace qitong::ui {

// When the environment variable QITONG_STARTUP_PROBE names a file, the first paint of `window`
// writes to that file the lines "window=<name>", "ms=<milliseconds since the process started>",
// "rss_kb=<VmRSS>" and "hwm_kb=<VmHWM>", and then ends the program as a termination signal does
// (the lists and settings are saved). Without the variable it does nothing. GUI thread only.
void WatchFirstPaintForProbe(QWidget* window, const char* name);

}  // namespace qitong::ui

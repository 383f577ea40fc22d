// qitong-disk: the desktop client of the cloud disk.
#include <csignal>

#include "ui/start_up.h"

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) makes a write past it fail (EFBIG), which a download reports
  // and gives back, instead of killing the program part way.
  std::signal(SIGXFSZ, SIG_IGN);
  return qitong::ui::RunProgram(argc, argv);
}

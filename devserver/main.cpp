// qitong-devserver: runs the emulator of the cloud-disk service in the foreground.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "devserver/emulator.h"

int main() {
  qitong::devserver::Emulator emulator;
  if (!emulator.Start()) {
    std::fprintf(stderr, "qitong-devserver: %s\n", emulator.LastError().c_str());
    return 1;
  }
  std::printf("account host %s\nshare host %s\ndownload server %s\nCA %s\n",
              emulator.AccountHost().c_str(), emulator.ShareHost().c_str(),
              emulator.DownloadHost().c_str(), emulator.CaCertPath().c_str());
  pause();
  return 0;
}

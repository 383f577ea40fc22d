// Secrets on Windows: buffers wiped with SecureZeroMemory. A process cannot keep itself out of
// crash dumps there (Windows Error Reporting decides, by machine-wide settings): the crash
// dialog and its report are turned off, and the mark is reported as not set.
#include "platform/process_secrets.h"

#include <windows.h>

namespace qitong::platform {

bool KeepSecretsOutOfDumps() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  return false;
}

bool SecretsAreKeptOutOfDumps() { return false; }

void WipeSecret(std::string& secret) {
  // The whole capacity: a shorter text written over a longer one leaves the rest behind it.
  secret.resize(secret.capacity());
  SecureZeroMemory(secret.data(), secret.size());
  secret.clear();
}

}  // namespace qitong::platform

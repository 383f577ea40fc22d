// Not dumpable, and buffers wiped: prctl and explicit_bzero.
#include "platform/process_secrets.h"

#include <string.h>
#include <sys/prctl.h>

namespace qitong::platform {

bool KeepSecretsOutOfDumps() { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

bool SecretsAreKeptOutOfDumps() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0; }

void WipeSecret(std::string& secret) {
  // The whole capacity: a shorter text written over a longer one leaves the rest behind it.
  secret.resize(secret.capacity());
  ::explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace qitong::platform

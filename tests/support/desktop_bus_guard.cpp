// Keeps every test program (and the listing benchmark) away from the secret store of the
// desktop it may be started from: the session bus address is dropped before any test runs (and
// so for the programs a test starts), so that the remembered login goes to the configuration file
// the tests read, and no test writes into the user's keyring. The cases of
// integration/secret_store_test.cpp run in a private session bus with a keyring of their own,
// which QITONG_TEST_PRIVATE_BUS announces.
#include <stdlib.h>

namespace {

const bool kDesktopBusDropped = [] {
  if (::getenv("QITONG_TEST_PRIVATE_BUS") == nullptr) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return true;
}();

}  // namespace

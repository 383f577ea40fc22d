// The secret-store layer where no Secret Service can be reached: it says so at once and stores
// nothing. (integration/secret_store_test.cpp runs it against a real one.)
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/secret_store.h"

namespace qitong::platform {
namespace {

TEST(SecretStoreLayerTest, WithoutAReachableBusThereIsNoStoreAndNothingWaits) {
  // The test programs run without a session bus address (tests/support/desktop_bus_guard.cpp).
  const char* addresses[] = {nullptr, "", "unix:path=/nonexistent/qitong-test-bus"};
  for (const char* address : addresses) {
    SCOPED_TRACE(address != nullptr ? address : "(unset)");
    if (address != nullptr) {
      ASSERT_EQ(::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1), 0);
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(SecretStoreAvailable());
    EXPECT_FALSE(StoreSecret({"demo", "password"}, "secret"));
    EXPECT_EQ(LookupSecret({"demo", "password"}), std::nullopt);
    EXPECT_FALSE(RemoveSecret({"demo", "password"}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

TEST(SecretStoreLayerTest, WipeTextZeroesAndEmpties) {
  std::string text(64, 'p');
  const char* bytes = text.data();
  WipeText(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.data(), bytes);  // the same buffer, now zeros
  EXPECT_EQ(std::string(bytes, 64), std::string(64, '\0'));
}

}  // namespace
}  // namespace qitong::platform

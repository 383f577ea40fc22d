// Tests of the wiping of buffers that held a secret.
#include "platform/process_secrets.h"

#include <gtest/gtest.h>

#include <string>

namespace qitong::platform {
namespace {

// Every byte the text's buffer holds is overwritten, also those past a shorter text written
// over a longer one, for a short (in-place) text and a long (heap) one alike.
TEST(ProcessSecrets, WipeSecretOverwritesTheWholeBuffer) {
  for (const std::string& secret : {std::string("pw"), std::string(200, 'p')}) {
    SCOPED_TRACE(secret.size());
    std::string text = secret + "-and-more-text-behind-it";
    text = secret.substr(0, secret.size() / 2);  // the rest of the old text stays in the buffer
    const char* buffer = text.data();
    const std::size_t capacity = text.capacity();
    WipeSecret(text);
    EXPECT_TRUE(text.empty());
    ASSERT_EQ(text.data(), buffer);
    for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(buffer[i], '\0') << i;
  }
}

TEST(ProcessSecrets, AWipeAtTheEndOfAScopeHappensOnEveryWayOut) {
  std::string password = "secret";
  const char* buffer = password.data();
  const auto leaveEarly = [&password](bool early) {
    const WipeAtScopeEnd wipe(password);
    if (early) return;
    password += "!";
  };
  leaveEarly(true);
  EXPECT_TRUE(password.empty());
  EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
}  // namespace qitong::platform

// Shared set-up of the api and cli integration tests: the emulator world of
// tests/support/emulator_test.h with the demo account logged in, and the scripted account host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/client.h"
#include "api/login_settings.h"
#include "devserver/emulator.h"
#include "devserver/scripted_host.h"
#include "tests/support/emulator_test.h"

namespace qitong::testutil {

// A fixture with one account "demo" (password "demo1234") and whatever folders and files the
// test passes as the JSON texts of its "folders" and "files" arrays.
inline std::string DemoAccountFixture(const std::string& foldersJson = "[]",
                                      const std::string& filesJson = "[]") {
  return R"({"accounts":[{"account":"demo","password":"demo1234","uid":"10001","user_code":"demo",)"
         R"("folders":)" +
         foldersJson + R"(,"files":)" + filesJson + "}]}";
}

// The emulator world with a client `client_` whose session cookie is a live session of "demo".
class EmulatorTestBase : public EmulatorTest {
 protected:
  std::string Fixture() override { return DemoAccountFixture(); }

  void SetUp() override {
    EmulatorTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LogInDemo(client_)) << LastError();
  }

  // Points the client's account host at `host` ("127.0.0.1:PORT").
  void UseAccountHost(const std::string& host) {
    ASSERT_TRUE(SetService("账号主机", host)) << LastError();
  }

  // Starts the scripted host and makes it the account host.
  devserver::ScriptedHost& StartScriptedAccountHost() {
    EXPECT_TRUE(StartScriptedHost()) << LastError();
    UseAccountHost(scriptedHost_->Host());
    return *scriptedHost_;
  }

  // The bodies of the "/doupload.php" requests recorded so far, in order.
  std::vector<std::string> DiskBodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : emulator_.RequestsTo("/doupload.php", devserver::Host::kAccount)) {
      bodies.push_back(request.body);
    }
    return bodies;
  }

  api::Client client_;
};

}  // namespace qitong::testutil

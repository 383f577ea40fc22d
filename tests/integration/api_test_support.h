// Shared set-up of the api and cli integration tests: an emulator with a fixture, a private run
// directory whose configuration points at it, a logged-in session, and the scripted host.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/login_settings.h"
#include "core/config.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "devserver/scripted_host.h"
#include "platform/profile_file.h"
#include "tests/unit/scratch_dir.h"

namespace qitong::testutil {

// A fixture with one account "demo" (password "demo1234") and whatever folders and files the
// test passes as the JSON texts of its "folders" and "files" arrays.
inline std::string DemoAccountFixture(const std::string& foldersJson = "[]",
                                      const std::string& filesJson = "[]") {
  return R"({"accounts":[{"account":"demo","password":"demo1234","uid":"10001","user_code":"demo",)"
         R"("folders":)" +
         foldersJson + R"(,"files":)" + filesJson + "}]}";
}

// The emulator on loopback, the run directory in a scratch directory whose "config" points at
// it, and a client `client_` whose session cookie is a live session of "demo".
class EmulatorTestBase : public ::testing::Test {
 protected:
  // Override to change the fixture (JSON text, UTF-8).
  virtual std::string Fixture() { return DemoAccountFixture(); }

  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    devserver::Options options;
    options.fixtureJson = Fixture();
    ASSERT_TRUE(emulator_.Start(options)) << emulator_.LastError();
    core::SetConfigFileOverride({});
    core::SetRunDir(dir_.Path());
    ASSERT_TRUE(emulator_.WriteClientConfig(ConfigPath()));
    client_.SetCookie(emulator_.SessionCookieFor("demo"));
    ASSERT_FALSE(client_.Cookie().empty());
    emulator_.ClearRequests();
  }

  void TearDown() override { emulator_.Stop(); }

  std::string ConfigPath() const { return dir_ / "config"; }

  // Points the client's account host at `host` ("127.0.0.1:PORT").
  void UseAccountHost(const std::string& host) {
    using core::literals::operator""_gbk;
    ASSERT_TRUE(platform::WriteProfileString(ConfigPath(), "服务"_gbk, "账号主机"_gbk, host));
  }

  // Starts the scripted host with the emulator's certificate and makes it the account host.
  devserver::ScriptedHost& StartScriptedAccountHost() {
    scripted_ = std::make_unique<devserver::ScriptedHost>();
    std::string error;
    EXPECT_TRUE(scripted_->Start(emulator_.ServerCertPath(), emulator_.ServerKeyPath(), error))
        << error;
    UseAccountHost(scripted_->Host());
    return *scripted_;
  }

  // The bodies of the "/doupload.php" requests recorded so far, in order.
  std::vector<std::string> DiskBodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : emulator_.RequestsTo("/doupload.php", devserver::Host::kAccount)) {
      bodies.push_back(request.body);
    }
    return bodies;
  }

  ScratchDir dir_;
  devserver::Emulator emulator_;
  std::unique_ptr<devserver::ScriptedHost> scripted_;
  api::Client client_;
};

}  // namespace qitong::testutil

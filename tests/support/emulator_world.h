// EmulatorWorld: the one place where a test's world against the emulator is made. The gtest
// fixtures of the integration tests (tests/support/emulator_test.h) and the window tests'
// WindowTestWorld (tests/ui/window_test_support.h) are built on it.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "api/client.h"
#include "core/config.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "devserver/scripted_host.h"
#include "platform/profile_file.h"
#include "tests/unit/scratch_dir.h"

namespace qitong::testutil {

// The emulator on loopback and the client's run directory in a scratch directory, whose
// "config" points the client's service settings at the emulator and makes it trust the
// emulator's throw-away CA. Everything goes with the object (the emulator stops, the directory
// is removed); RunDir keeps naming the gone directory until the next world is started.
class EmulatorWorld {
 public:
  // Starts the emulator with `options`, makes the scratch directory the run directory (no
  // configuration file named on a command line) and writes its "config". The record of
  // requests starts empty. False, with the reason in LastError(), when any step failed.
  bool StartEmulator(const devserver::Options& options = {}) {
    if (dir_.Path().empty()) return Fail("no scratch directory could be made");
    if (!emulator_.Start(options)) return Fail(emulator_.LastError());
    core::SetConfigFileOverride({});
    core::SetRunDir(dir_.Path());
    if (!emulator_.WriteClientConfig(ConfigPath())) return Fail("cannot write " + ConfigPath());
    emulator_.ClearRequests();
    return true;
  }

  // Stops the scripted host, when one was started, and the emulator.
  void StopEmulator() {
    if (scriptedHost_) scriptedHost_->Stop();
    emulator_.Stop();
  }

  const std::string& LastError() const { return error_; }

  // The configuration file in the run directory.
  std::string ConfigPath() const { return dir_ / "config"; }

  // Gives `client` a live session of "demo" (password "demo1234"), as a login would, without a
  // login exchange. False when the fixture has no account "demo".
  bool LogInDemo(api::Client& client) {
    client.SetCookie(emulator_.SessionCookieFor("demo"));
    return !client.Cookie().empty() || Fail("the fixture has no account \"demo\"");
  }

  // Writes `value` as the service setting `keyUtf8` (section "服务", such as "账号主机") of the
  // configuration file.
  bool SetService(const char* keyUtf8, const std::string& value) {
    using core::literals::operator""_gbk;
    const std::string key = core::Utf8ToGbk(keyUtf8);
    return platform::WriteProfileString(ConfigPath(), "服务"_gbk, key, value) ||
           Fail("cannot write " + ConfigPath());
  }

  // Starts a scripted host with the emulator's certificate, which the client trusts as it
  // trusts the emulator; it stops with the emulator. The test points a service setting at it.
  // Null, with the reason in LastError(), when it could not start.
  devserver::ScriptedHost* StartScriptedHost() {
    scriptedHost_ = std::make_unique<devserver::ScriptedHost>();
    std::string error;
    if (!scriptedHost_->Start(emulator_.ServerCertPath(), emulator_.ServerKeyPath(), error)) {
      Fail("the scripted host did not start: " + error);
      return nullptr;
    }
    return scriptedHost_.get();
  }

 protected:
  ScratchDir dir_;
  devserver::Emulator emulator_;
  std::unique_ptr<devserver::ScriptedHost> scriptedHost_;  // null until StartScriptedHost()

 private:
  bool Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

  std::string error_;
};

}  // namespace qitong::testutil

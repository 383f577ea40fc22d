// The remembered password and cookie in the desktop's secret store: each case runs again in a
// child process under `dbus-run-session`, a private session bus with a real Secret Service
// (gnome-keyring-daemon, unlocked with a known password, in a scratch HOME) or without one, and
// drives the `qitong` program and the login settings against it. A machine without the tools
// skips the cases and says why.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "api/login_settings.h"
#include "core/config.h"
#include "core/text.h"
#include "platform/secret_store.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/cli_test_support.h"
#include "tests/unit/scratch_dir.h"

extern char** environ;

namespace qitong::api {
namespace {

using core::literals::operator""_gbk;
using testutil::CliRun;

// What the private session of a case holds.
enum class Desktop {
  kKeyring,        // gnome-keyring-daemon with its login keyring unlocked
  kLockedKeyring,  // gnome-keyring-daemon without a usable keyring: every request needs a prompt
                   // that cannot be shown (no display)
  kBusOnly,        // a session bus and no Secret Service on it
};

const char* DesktopName(Desktop desktop) {
  switch (desktop) {
    case Desktop::kKeyring:
      return "Keyring";
    case Desktop::kLockedKeyring:
      return "LockedKeyring";
    case Desktop::kBusOnly:
      return "BusOnly";
  }
  return "";
}

void PrintTo(Desktop desktop, std::ostream* out) { *out << DesktopName(desktop); }

constexpr const char* kPrivateBusVariable = "QITONG_TEST_PRIVATE_BUS";
constexpr const char* kKeyringPidVariable = "QITONG_TEST_KEYRING_PID";

// The absolute path of `program` on PATH; empty when it is not there.
std::string FindProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

class SecretStoreTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  // In the test program started by ctest: runs the current case again in a child process under
  // dbus-run-session with `desktop`, checks that it passed, and returns false (the case is done).
  // In that child: waits until the keyring (when there is one) owns its bus name and returns
  // true, and the case goes on.
  bool InPrivateDesktop(Desktop desktop) {
    if (const char* inside = std::getenv(kPrivateBusVariable)) {
      EXPECT_STREQ(inside, DesktopName(desktop));
      if (desktop == Desktop::kBusOnly) return true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!platform::SecretStoreAvailable()) {
        if (std::chrono::steady_clock::now() > deadline) {
          ADD_FAILURE() << "gnome-keyring-daemon did not appear on the session bus";
          return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return true;
    }
    RunInChild(desktop);
    return false;
  }

  // The parent's side of InPrivateDesktop.
  void RunInChild(Desktop desktop) {
    if (!platform::SecretStoreBuiltIn()) GTEST_SKIP() << "built without libsecret";
    const std::string busSession = FindProgram("dbus-run-session");
    if (busSession.empty() || FindProgram("dbus-daemon").empty()) {
      GTEST_SKIP() << "dbus-run-session or dbus-daemon is not installed (dbus-daemon)";
    }
    const std::string keyring = FindProgram("gnome-keyring-daemon");
    if (desktop != Desktop::kBusOnly && keyring.empty()) {
      GTEST_SKIP() << "gnome-keyring-daemon is not installed (gnome-keyring)";
    }

    // The keyring's files and sockets go into a scratch HOME; its process is a child of the test
    // program (sh execs it), which the case may stop and continue.
    std::string start;
    if (desktop == Desktop::kKeyring) {
      start = "printf %s \"$QITONG_TEST_KEYRING_PASSWORD\" | " + keyring +
              " --foreground --unlock --components=secrets >/dev/null 2>&1 & ";
    } else if (desktop == Desktop::kLockedKeyring) {
      start = keyring + " --foreground --components=secrets </dev/null >/dev/null 2>&1 & ";
    }
    if (!start.empty()) start += "export " + std::string(kKeyringPidVariable) + "=$!; ";
    const std::string script = start + "exec \"$0\" --gtest_filter=\"$1\"";

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> args = {busSession,
                                     "--",
                                     "/bin/sh",
                                     "-c",
                                     script,
                                     "/proc/self/exe",
                                     std::string(test->test_suite_name()) + "." + test->name()};
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    args[5] = self;

    const testutil::ScratchDir home;
    ASSERT_FALSE(home.Path().empty());
    // The child gets the environment of this process but its desktop, and none of GoogleTest's
    // settings: a sanitizer tree's shard variables would leave the one case out.
    std::vector<std::string> envText;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name.rfind("DBUS_", 0) == 0 ||
          name.rfind("GTEST_", 0) == 0 || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
          name == kPrivateBusVariable) {
        continue;
      }
      envText.push_back(text);
    }
    for (const char* dir : {"data", "config", "cache", "run"}) {
      ASSERT_EQ(::mkdir((home / dir).c_str(), 0700), 0);
    }
    envText.push_back("HOME=" + home.Path());
    envText.push_back("XDG_DATA_HOME=" + (home / "data"));
    envText.push_back("XDG_CONFIG_HOME=" + (home / "config"));
    envText.push_back("XDG_CACHE_HOME=" + (home / "cache"));
    envText.push_back("XDG_RUNTIME_DIR=" + (home / "run"));
    envText.push_back("QITONG_TEST_KEYRING_PASSWORD=keyring-pass");
    envText.push_back(std::string(kPrivateBusVariable) + "=" + DesktopName(desktop));

    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string outPath = home / "output";

    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);  // the bus, the keyring and the test: one group to kill on a hang
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the case did not end in its private session:\n"
               << testutil::ReadWholeFile(outPath);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string output = testutil::ReadWholeFile(outPath);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_TRUE(testutil::Has(output, "[  PASSED  ] 1 test.")) << output;
  }

  // Stops the keyring of the private session where it stands (its bus name stays owned): a
  // Secret Service that no longer answers. It continues when the case ends.
  void FreezeKeyring() {
    const char* pid = std::getenv(kKeyringPidVariable);
    ASSERT_NE(pid, nullptr);
    frozen_ = std::atoi(pid);
    ASSERT_EQ(::kill(frozen_, SIGSTOP), 0);
  }

  void TearDown() override {
    if (frozen_ > 0) ::kill(frozen_, SIGCONT);
    CliTestBase::TearDown();
  }

  static std::string Config(const std::string& keyUtf8) {
    return core::ReadConfigValue("配置"_gbk, core::Utf8ToGbk(keyUtf8), "<missing>");
  }

  static void SetConfig(const std::string& keyUtf8, const std::string& value) {
    ASSERT_TRUE(core::WriteConfigValue("配置"_gbk, core::Utf8ToGbk(keyUtf8), value));
  }

  static std::optional<std::string> Stored(const std::string& account, const char* kind) {
    return platform::LookupSecret({account, kind});
  }

  pid_t frozen_ = -1;
};

TEST_F(SecretStoreTest, ARememberedLoginLivesInTheStoreAndTheFileKeepsNoSecret) {
  if (!InPrivateDesktop(Desktop::kKeyring)) return;

  CliRun run = Run({"login", "--remember", "demo"}, "demo1234\n");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Config("账号"), "demo");
  EXPECT_EQ(Config("记住密码"), "真"_gbk);
  EXPECT_EQ(Config("密码"), "");
  EXPECT_EQ(Config("ck"), "");
  const std::string file = testutil::ReadWholeFile(ConfigPath());
  EXPECT_FALSE(testutil::Has(file, "demo1234"));
  EXPECT_FALSE(testutil::Has(file, core::ScrambleText("demo1234")));

  EXPECT_EQ(Stored("demo", "password"), "demo1234");
  const std::optional<std::string> cookie = Stored("demo", "cookie");
  ASSERT_TRUE(cookie.has_value());
  EXPECT_TRUE(testutil::Has(*cookie, "PHPSESSID=")) << *cookie;
  EXPECT_EQ(ReadRememberedLogin().Password, "demo1234");
  EXPECT_EQ(SavedSessionCookie(), *cookie);

  // A fresh process resumes the session from the store.
  run = Run({"session"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("登录成功，欢迎回来：", 0), 0u) << run.out;

  // Logging out forgets the cookie; the remembered password stays.
  run = Run({"logout"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Stored("demo", "cookie"), std::nullopt);
  EXPECT_EQ(Stored("demo", "password"), "demo1234");
  EXPECT_EQ(Config("ck"), "");

  // A remembered login of another account replaces the items of the previous one; an unticked
  // login removes its own.
  const std::string other = "测试用户"_gbk;
  ASSERT_TRUE(StoreLogin(other, "密码2"_gbk, "c=2", true));
  EXPECT_EQ(Stored("demo", "password"), std::nullopt);
  EXPECT_EQ(Stored(other, "password"), "密码2"_gbk);
  EXPECT_EQ(ReadRememberedLogin().Password, "密码2"_gbk);
  EXPECT_EQ(SavedSessionCookie(), "c=2");
  ASSERT_TRUE(StoreLogin(other, "密码2"_gbk, "c=3", false));
  EXPECT_EQ(Stored(other, "password"), std::nullopt);
  EXPECT_EQ(Stored(other, "cookie"), std::nullopt);
  EXPECT_EQ(ReadRememberedLogin().Password, "");
  EXPECT_EQ(Config("密码"), "");
  EXPECT_EQ(Config("ck"), "<missing>");
}

// A password whose bytes have no exact UTF-8 form (the store keeps UTF-8) does not go to the
// store, where it would come back changed: it stays scrambled in the file and reads back byte
// for byte, while the cookie goes to the store.
TEST_F(SecretStoreTest, APasswordWithoutAnExactUtf8FormStaysScrambledInTheFile) {
  if (!InPrivateDesktop(Desktop::kKeyring)) return;
  // A lead byte without its second byte, a byte no code-936 text holds, and a zero-free tail.
  for (const std::string& password : {std::string("pw\x81"),
                                      std::string("\xFF"
                                                  "abc"),
                                      std::string("a\x81\x20"
                                                  "b")}) {
    SCOPED_TRACE(::testing::PrintToString(password));
    ASSERT_TRUE(StoreLogin("demo", password, "c=1", true));
    EXPECT_EQ(Stored("demo", "password"), std::nullopt);
    EXPECT_EQ(Config("密码"), core::ScrambleText(password));
    EXPECT_EQ(ReadRememberedLogin().Password, password);
    EXPECT_EQ(Stored("demo", "cookie"), "c=1");
    EXPECT_EQ(Config("ck"), "");
  }
}

TEST_F(SecretStoreTest, AnOldFilesScrambledValuesAreReadAndMoveToTheStoreAtTheNextSave) {
  if (!InPrivateDesktop(Desktop::kKeyring)) return;

  const struct {
    const char* save;
    std::function<bool()> run;
    std::string password;                // remembered afterwards
    std::optional<std::string> cookie;   // in the store afterwards
  } cases[] = {
      {"StoreLogin", [] { return StoreLogin("demo", "new-pw", "c=new", true); }, "new-pw",
       "c=new"},
      {"SaveSessionCookie", [] { return SaveSessionCookie("c=new"); }, "old-pw", "c=new"},
      {"ForgetSavedSession", [] { return ForgetSavedSession(); }, "old-pw", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.save);
    ASSERT_TRUE(platform::RemoveSecret({"demo", "password"}));
    ASSERT_TRUE(platform::RemoveSecret({"demo", "cookie"}));
    SetConfig("账号", "demo");
    SetConfig("记住密码", "真"_gbk);
    SetConfig("密码", core::ScrambleText("old-pw"));
    SetConfig("ck", core::ScrambleText("old=1"));

    EXPECT_EQ(ReadRememberedLogin().Password, "old-pw");
    EXPECT_EQ(SavedSessionCookie(), "old=1");
    // Reading alone moves nothing.
    EXPECT_EQ(Config("密码"), core::ScrambleText("old-pw"));
    EXPECT_EQ(Stored("demo", "password"), std::nullopt);

    ASSERT_TRUE(c.run());
    EXPECT_EQ(Config("密码"), "");
    EXPECT_EQ(Config("ck"), "");
    EXPECT_EQ(Stored("demo", "password"), c.password);
    EXPECT_EQ(Stored("demo", "cookie"), c.cookie);
    EXPECT_EQ(ReadRememberedLogin().Password, c.password);
    EXPECT_EQ(SavedSessionCookie(), c.cookie.value_or(""));
  }
}

// Where no store can take them, the file keeps today's scrambled values, and nothing waits.
class NoSecretStoreTest : public SecretStoreTest,
                          public ::testing::WithParamInterface<Desktop> {};

TEST_P(NoSecretStoreTest, TheFileKeepsTheScrambledValues) {
  if (!InPrivateDesktop(GetParam())) return;
  EXPECT_FALSE(platform::StoreSecret({"demo", "password"}, "x"));

  const auto started = std::chrono::steady_clock::now();
  CliRun run = Run({"login", "--remember", "demo"}, "demo1234\n");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");  // nothing from the store's libraries either
  EXPECT_EQ(core::UnscrambleText(Config("密码")), "demo1234");
  const std::string cookie = core::UnscrambleText(Config("ck"));
  EXPECT_TRUE(testutil::Has(cookie, "PHPSESSID=")) << cookie;
  run = Run({"session"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadRememberedLogin().Password, "demo1234");
  EXPECT_EQ(SavedSessionCookie(), cookie);
  // Well below the time a call to the store may take: nothing waited for a prompt or an answer.
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(platform::kSecretCallSeconds));
}

INSTANTIATE_TEST_SUITE_P(Desktops, NoSecretStoreTest,
                         ::testing::Values(Desktop::kLockedKeyring, Desktop::kBusOnly),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                           return std::string(DesktopName(info.param));
                         });

// The answer of a dbus-send call to the bus itself on the private session bus, or empty text.
std::string AskTheBus(const std::string& method, const std::string& argument) {
  const std::string command =
      "dbus-send --session --print-reply --dest=org.freedesktop.DBus "
      "/org/freedesktop/DBus org.freedesktop.DBus." +
      method + (argument.empty() ? "" : " string:" + argument) + " 2>/dev/null";
  std::string answer;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) answer.append(buffer, got);
    ::pclose(pipe);
  }
  return answer;
}

// A bus that could start a Secret Service but has none running: the store counts as absent, and
// nothing the program does starts one (no keyring appears on the bus).
TEST_F(SecretStoreTest, ABusThatCouldStartAStoreStartsNone) {
  if (!InPrivateDesktop(Desktop::kBusOnly)) return;
  if (FindProgram("dbus-send").empty()) GTEST_SKIP() << "dbus-send is not installed (dbus-bin)";
  if (!testutil::Has(AskTheBus("ListActivatableNames", ""), "\"org.freedesktop.secrets\"")) {
    GTEST_SKIP() << "no Secret Service can be started on this bus (gnome-keyring)";
  }
  EXPECT_FALSE(platform::SecretStoreAvailable());
  EXPECT_FALSE(platform::StoreSecret({"demo", "password"}, "x"));
  EXPECT_EQ(platform::LookupSecret({"demo", "password"}), std::nullopt);
  const CliRun run = Run({"login", "--remember", "demo"}, "demo1234\n");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(core::UnscrambleText(Config("密码")), "demo1234");
  EXPECT_TRUE(testutil::Has(AskTheBus("NameHasOwner", "org.freedesktop.secrets"), "boolean false"));
}

TEST_F(SecretStoreTest, AStoreThatStopsAnsweringIsGivenUpInTime) {
  if (!InPrivateDesktop(Desktop::kKeyring)) return;
  FreezeKeyring();
  ASSERT_TRUE(platform::SecretStoreAvailable());  // the bus still names an owner

  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(StoreLogin("demo", "demo1234", "c=1", true));
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(platform::kSecretCallSeconds + 3));
  EXPECT_EQ(core::UnscrambleText(Config("密码")), "demo1234");
  EXPECT_EQ(core::UnscrambleText(Config("ck")), "c=1");

  // The process does not ask it again.
  EXPECT_FALSE(platform::SecretStoreAvailable());
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadRememberedLogin().Password, "demo1234");
  ASSERT_TRUE(SaveSessionCookie("c=2"));
  EXPECT_EQ(SavedSessionCookie(), "c=2");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

}  // namespace
}  // namespace qitong::api

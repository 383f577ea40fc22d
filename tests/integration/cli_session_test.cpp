// The built `qitong` program end to end against the emulator: login, listing, folder and file
// commands, passwords, share texts, logout; and its errors when the service is dead or garbled.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/json_object.h"
#include "platform/codepage.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/cli_test_support.h"

namespace qitong::cli {
namespace {

using core::literals::operator""_gbk;

using testutil::CliRun;
using testutil::Has;

class CliTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        R"([{"id":"5100001","name":"资料","description":"旧说明"}])",
        R"([{"id":"48100001","name":"a.txt","content":"hello"}])");
  }
};

TEST_F(CliTest, ASessionEndToEnd) {
  CliRun run = Run({"ls"});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(Has(run.err, "未登录")) << run.err;

  run = Run({"login", "demo"}, "wrong-password\n");
  EXPECT_EQ(run.code, 1);
  EXPECT_FALSE(run.err.empty());

  run = Run({"login", "demo"}, "demo1234\n");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "登录成功，欢迎您回来：demo\n");
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "账号"_gbk), "demo");
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "记住密码"_gbk), "假"_gbk);
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "ck", "missing"), "missing");

  run = Run({"session"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("登录成功，欢迎回来：", 0), 0u) << run.out;

  run = Run({"ls"});
  ASSERT_EQ(run.code, 0) << run.err;
  // Folders first, then files: kind, id, name, size, time.
  EXPECT_EQ(run.out.rfind("folder\t5100001\t资料\t\t\nfile\t48100001\ta.txt\t5 B\t", 0), 0u)
      << run.out;

  run = Run({"mkdir", "-1", "新建文件夹", "--desc", "说明 & 备注"});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto created = emulator_.FindFolderByName("新建文件夹");
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->parentId, "-1");
  EXPECT_EQ(created->description, "说明 & 备注");
  const std::string folderId = created->id;
  // The service's message, then the new folder's id on a line of its own.
  ASSERT_EQ(testutil::Lines(run.out).size(), 2u) << run.out;
  EXPECT_EQ(testutil::Lines(run.out).back(), folderId);

  run = Run({"edit-folder", folderId, "改名"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(emulator_.FindFolder(folderId)->name, "改名");
  EXPECT_EQ(emulator_.FindFolder(folderId)->description, "说明 & 备注");

  run = Run({"desc", "48100001", "新备注 100%"});
  ASSERT_EQ(run.code, 0) << run.err;
  run = Run({"desc", "48100001"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "新备注 100%\n");

  run = Run({"passwd", "file", "48100001", "on", "k&9"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(emulator_.FindFile("48100001")->passwordOn);
  EXPECT_EQ(emulator_.FindFile("48100001")->password, "k&9");
  run = Run({"share", "file", "48100001"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, emulator_.ShareUrlOfFile("48100001") + "\n密码:k&9\n");
  run = Run({"passwd", "file", "48100001", "off"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(emulator_.FindFile("48100001")->passwordOn);
  EXPECT_EQ(emulator_.FindFile("48100001")->password, "k&9");
  run = Run({"share", "file", "48100001"});
  EXPECT_EQ(run.out, emulator_.ShareUrlOfFile("48100001") + "\n");

  run = Run({"passwd", "folder", folderId, "on", "pw"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(emulator_.FindFolder(folderId)->passwordOn);
  run = Run({"share", "folder", folderId});
  EXPECT_EQ(run.out, "外链:" + emulator_.ShareUrlOfFolder(folderId) + "\n密码:pw\n");
  run = Run({"passwd", "folder", folderId, "off"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(emulator_.FindFolder(folderId)->passwordOn);

  run = Run({"targets", "48100001"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("-1\t根目录\n", 0), 0u) << run.out;
  EXPECT_TRUE(Has(run.out, folderId + "\t改名\n")) << run.out;

  run = Run({"mv", "48100001", folderId});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(emulator_.FindFile("48100001")->folderId, folderId);
  run = Run({"ls", folderId});
  EXPECT_TRUE(Has(run.out, "file\t48100001\ta.txt\t")) << run.out;
  run = Run({"mv", "48100001", "0"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(emulator_.FindFile("48100001")->folderId, "-1");

  run = Run({"ls", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  core::JsonObject listing;
  ASSERT_TRUE(listing.Parse(core::Utf8ToGbk(run.out)));
  EXPECT_EQ(listing.GetText("folders.FolderNum"), "2");
  EXPECT_EQ(listing.GetText("files.FileList[0].id"), "48100001");

  run = Run({"rm", "48100001", "777"});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(emulator_.FindFile("48100001")->deleted);
  EXPECT_FALSE(run.err.empty());
  run = Run({"rmdir", folderId});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(emulator_.FindFolder(folderId)->deleted);

  run = Run({"logout"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(
      emulator_.RequestsTo("/account.php").back().target.rfind("/account.php?action=logout&", 0),
      0u);
  run = Run({"session"});
  EXPECT_EQ(run.code, 1);
}

// Cookie items the service sets when a session is checked are kept where the session is, with
// or without --remember, so the commands that follow send them.
TEST_F(CliTest, SessionKeepsTheCookieItemsTheServiceSetsOnTheCheck) {
  for (const bool remember : {false, true}) {
    CliRun run = remember ? Run({"login", "--remember", "demo"}, "demo1234\n")
                          : Run({"login", "demo"}, "demo1234\n");
    ASSERT_EQ(run.code, 0) << run.err;
    devserver::Fault renewed;
    renewed.extraHeaderLines = {"Set-Cookie: renewed=" + std::string(remember ? "r1" : "s1")};
    emulator_.SetFault("/mydisk.php", renewed, devserver::Host::kAccount);
    run = Run({"session"});
    ASSERT_EQ(run.code, 0) << run.err;
    emulator_.ClearFaults();

    emulator_.ClearRequests();
    run = Run({"ls"});
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_FALSE(emulator_.Requests().empty());
    const std::string cookie = emulator_.Requests()[0].Header("Cookie").value_or("");
    EXPECT_TRUE(Has(cookie, remember ? "renewed=r1" : "renewed=s1")) << cookie;
    EXPECT_TRUE(Has(cookie, "PHPSESSID=")) << cookie;  // the login's own items stay
    ASSERT_EQ(Run({"logout"}).code, 0);
  }
}

TEST_F(CliTest, RememberKeepsTheSessionInTheConfigurationFile) {
  CliRun run = Run({"login", "--remember", "demo"}, "demo1234\n");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "记住密码"_gbk), "真"_gbk);
  EXPECT_FALSE(core::ReadConfigValue("配置"_gbk, "ck").empty());
  EXPECT_EQ(core::UnscrambleText(core::ReadConfigValue("配置"_gbk, "密码"_gbk)), "demo1234");
  // Nothing is kept in the runtime directory.
  EXPECT_EQ(::rmdir(runtimeDir_.c_str()), 0);
  ASSERT_EQ(::mkdir(runtimeDir_.c_str(), 0700), 0);
  run = Run({"session"});
  EXPECT_EQ(run.code, 0) << run.err;

  emulator_.EndAllSessions();
  run = Run({"session"});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(Has(run.err, "登录失败，cookie过期。")) << run.err;
  EXPECT_EQ(core::ReadConfigValue("配置"_gbk, "ck", "missing"), "");
}

// A password reaches passwd from the command line, from standard input ("-") or from an
// environment variable ("env:NAME"), which other users cannot read; a source that gives nothing
// is a usage error and changes nothing.
TEST_F(CliTest, PasswdTakesThePasswordFromStdinOrTheEnvironment) {
  ASSERT_EQ(Run({"login", "demo"}, "demo1234\n").code, 0);
  childEnvironment_ = {{"QITONG_TEST_SECRET", std::string("环境 pw")}};
  const struct {
    std::string argument;
    std::string input;
    int code;
    std::string password;  // the file's password afterwards (UTF-8)
  } cases[] = {
      {"k&9", "", 0, "k&9"},        {"-", "从标准输入\nnext line\n", 0, "从标准输入"},
      {"-", "crlf\r\n", 0, "crlf"}, {"env:QITONG_TEST_SECRET", "", 0, "环境 pw"},
      {"-", "", 2, "环境 pw"},      {"env:QITONG_TEST_UNSET", "", 2, "环境 pw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument + " <" + c.input);
    const CliRun run = Run({"passwd", "file", "48100001", "on", c.argument}, c.input);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(emulator_.FindFile("48100001")->password, c.password);
  }
}

// A crash while the password is held (the login waits for its answer) writes no core file, so
// the password never lands on disk.
TEST_F(CliTest, ACrashDuringTheLoginWritesNoCoreFile) {
  devserver::Fault slow;
  slow.delayMs = 5000;
  emulator_.SetFault("/account.php", slow, devserver::Host::kAccount);
  const std::string cores = dir_ / "cores";
  ASSERT_EQ(::mkdir(cores.c_str(), 0700), 0);
  // Core files allowed, and written into `cores` (the system names them "core" or "core.PID" in
  // the working folder of the process).
  wrapper_ = {"/bin/sh", "-c", "ulimit -c unlimited && cd '" + cores + "' && exec \"$0\" \"$@\""};
  const pid_t pid = Start({"login", "demo"}, "demo1234\n");
  for (int i = 0; i < 500 && emulator_.RequestsTo("/account.php").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(emulator_.RequestsTo("/account.php").empty());
  ::kill(pid, SIGQUIT);
  Finish(pid);
  for (const auto& entry : std::filesystem::directory_iterator(cores)) {
    ADD_FAILURE() << "a core file was written: " << entry.path();
  }
}

TEST_F(CliTest, UsageErrorsAndHelp) {
  EXPECT_EQ(Run({"--help"}).code, 0);
  EXPECT_TRUE(Has(Run({"--help"}).out, "passwd file|folder ID on|off [PASSWORD|-|env:NAME]"));
  EXPECT_EQ(Run({"mv", "1"}).code, 2);
  EXPECT_EQ(Run({"passwd", "file", "1", "maybe"}).code, 2);
  EXPECT_EQ(Run({"ls", "--bogus"}).code, 2);
  EXPECT_EQ(Run({"nothing"}).code, 2);
  EXPECT_EQ(Run({"mkdir", "--help"}).code, 0);
}

TEST_F(CliTest, ARefusalWithoutAMessageQuotesTheWholeAnswer) {
  LogIn();
  auto& host = StartScriptedAccountHost();
  devserver::ScriptedAnswer refusal;
  refusal.contentType = "application/json";
  refusal.body = R"({"zt":0,"info":""})";
  host.Script("/doupload.php", {refusal});
  const CliRun run = Run({"mkdir", "-1", "x"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "qitong: 服务拒绝了请求：{\"zt\":0,\"info\":\"\"}\n");
}

TEST_F(CliTest, ADeadOrGarbledServiceIsAClearErrorNeverAHang) {
  LogIn();
  devserver::Fault html;
  html.htmlErrorPage = true;
  emulator_.SetFault("/doupload.php", html, devserver::Host::kAccount);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"ls"},
                                               {"mkdir", "-1", "x"},
                                               {"desc", "48100001"},
                                               {"targets", "48100001"},
                                               {"share", "file", "48100001"}}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.code, 3) << args[0] << ": " << run.err;
    EXPECT_TRUE(Has(run.err, "qitong: ")) << run.err;
  }
  emulator_.ClearFaults();

  emulator_.EndAllSessions();
  CliRun run = Run({"ls"});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_FALSE(run.err.empty());
  run = Run({"mkdir", "-1", "x"});
  EXPECT_EQ(run.code, 1) << run.err;

  // Nothing listens on the account host any more: each command says so.
  emulator_.Stop();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ls"}, {"session"}, {"rm", "1"}, {"login", "demo"}}) {
    run = Run(args, "demo1234\n");
    EXPECT_EQ(run.code, 3) << args[0] << ": " << run.err;
    EXPECT_TRUE(Has(run.err, "qitong: 无法连接服务（连接被拒绝）\n")) << args[0] << ": " << run.err;
  }
  // A host name that does not resolve is named.
  ASSERT_TRUE(SetService("账号主机", "nonexistent.invalid")) << LastError();
  run = Run({"mkdir", "-1", "x"});
  EXPECT_EQ(run.code, 3) << run.err;
  EXPECT_EQ(run.err, "qitong: 无法连接服务（找不到主机 nonexistent.invalid）\n");
}

// Names, descriptions and messages of the service that hold terminal escapes: a title change
// (ESC "]0;pwned" BEL), a screen clear (ESC "[2J") and the C1 control CSI, as U+009B and as a
// raw byte 0x9B.
class CliHostileTextTest : public testutil::CliTestBase<testutil::EmulatorTestBase> {
 protected:
  std::string Fixture() override {
    // In JSON strings: ESC "]0;pwned" BEL before the text, ESC "[2J" and U+009B after it.
    const auto hostile = [](const std::string& text) {
      return R"(\u001b]0;pwned\u0007)" + text + R"(\u001b[2J\u009b)";
    };
    return testutil::DemoAccountFixture(R"([{"id":"5100001","name":")" + hostile("资料") +
                                            R"(","description":")" + hostile("说明") + R"("}])",
                                        R"([{"id":"48100001","name":")" + hostile("a.txt") +
                                            R"(","content":"hello","description":")" +
                                            hostile("备注") + R"("}])");
  }

  // What of printed text a terminal takes for a control: C0 but the line feed and the tab, DEL,
  // C1 (U+0080-U+009F), or bytes that are no UTF-8 (a raw 0x9B is CSI to a terminal in an 8-bit
  // mode); empty when there is none.
  static std::string Controls(const std::string& text) {
    if (!platform::IsWellFormedUtf8(text)) return "ill-formed UTF-8";
    std::string found;
    for (const char16_t unit : platform::Utf8ToUtf16(text)) {
      if ((unit < 0x20 && unit != u'\n' && unit != u'\t') || (unit >= 0x7F && unit <= 0x9F)) {
        char code[12];
        std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(unit));
        found += code;
      }
    }
    return found;
  }

  void ExpectPrintable(const std::vector<std::string>& args, const CliRun& run) {
    EXPECT_EQ(Controls(run.out), "") << args[0] << " (stdout): " << run.out;
    EXPECT_EQ(Controls(run.err), "") << args[0] << " (stderr): " << run.err;
  }
};

TEST_F(CliHostileTextTest, TextsOfTheServicePrintNoControlCharacters) {
  LogIn();
  // The rows of ls keep their fields; tabs and line breaks inside a field were spaces before and
  // stay so, every other control character is "?".
  CliRun run = Run({"ls"});
  ASSERT_EQ(run.code, 0) << run.err;
  ExpectPrintable({"ls"}, run);
  EXPECT_EQ(run.out.rfind("folder\t5100001\t?]0;pwned?资料?[2J?\t\t\n"
                          "file\t48100001\t?]0;pwned?a.txt?[2J?\t5 B\t",
                          0),
            0u)
      << run.out;

  // The documents of --json carry every text whole, escaped.
  run = Run({"ls", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  ExpectPrintable({"ls --json"}, run);
  core::JsonObject listing;
  ASSERT_TRUE(listing.Parse(core::Utf8ToGbk(run.out)));
  EXPECT_EQ(listing.GetText("folders.FolderList[0].name"),
            core::Utf8ToGbk("\x1b]0;pwned\x07资料\x1b[2J\xC2\x9B"));  // a C1 control too

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  const auto check = [this](const Case& c) {
    const CliRun run = Run(c.args);
    ExpectPrintable(c.args, run);
    EXPECT_EQ(run.code, c.code) << c.args[0] << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
  };
  check({{"desc", "48100001"}, 0, "?]0;pwned?备注?[2J?\n", ""});
  check({{"targets", "48100001"}, 0, "-1\t根目录\n5100001\t?]0;pwned?资料?[2J?\n", ""});

  // Messages and names as the service sends them, with a raw byte 0x9B: the refusal of rm on
  // stderr, the confirmation of mv and the move targets on stdout.
  const std::string raw = R"(\u001b]0;pwned\u0007)"
                          "\x9b"
                          R"(\u001b[2J)";
  auto& host = StartScriptedAccountHost();
  host.ScriptFunction("/doupload.php", [raw](const devserver::RecordedRequest& request, int) {
    devserver::ScriptedAnswer answer;
    answer.contentType = "application/json";
    if (request.body.rfind("task=19&", 0) == 0) {
      answer.body = R"({"zt":1,"info":[{"folder_id":"7\u001b[2J","folder_name":")" + raw + "夹" +
                    raw + R"("}]})";
    } else if (request.body.rfind("task=20&", 0) == 0) {
      answer.body = R"({"zt":1,"info":")" + raw + "已移动\\r\\n" + raw + R"(第二行"})";
    } else {
      answer.body = R"({"zt":0,"info":")" + raw + "不能删除" + raw + R"("})";
    }
    return answer;
  });
  // The message's own line break stays one; the other control characters become "?".
  check({{"rm", "48100001"}, 1, "", "qitong: ?]0;pwned???[2J不能删除?]0;pwned???[2J\n"});
  check({{"mv", "48100001", "7"}, 0, "?]0;pwned???[2J已移动\n?]0;pwned???[2J第二行\n", ""});
  check({{"targets", "48100001"}, 0, "-1\t根目录\n7?[2J\t?]0;pwned???[2J夹?]0;pwned???[2J\n", ""});

  // An argument echoed in a message: U+009B and a raw byte 0x9B (ill-formed UTF-8, U+FFFD).
  check({{"\x1b]0;x\x07\xc2\x9b\x9b"},
         2,
         "",
         "qitong: 未知命令 ?]0;x??\xef\xbf\xbd（见 qitong --help）\n"});
}

}  // namespace
}  // namespace qitong::cli

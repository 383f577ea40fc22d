// Integration tests of `qitong resolve` and `qitong parse`: the built program against the
// emulated service and scripted share pages.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/cli_test_support.h"
#include "tests/integration/share_test_support.h"

namespace qitong::share {
namespace {

using testutil::G;
using testutil::Html;

using testutil::CliRun;
using testutil::Has;
using testutil::Lines;

// Joins the helpers that run the built program to those that serve share links, so a case can take
// an address from emulator_ or a scripted host and hand it to the program as an argument or on its
// standard input.
class ShareCliTest : public testutil::CliTestBase<testutil::ShareTestBase> {
 protected:
  // The sizes fix the texts expected below: 20000 / 1024 = 19.53 prints as "19.5 K", and 1500 /
  // 1024 = 1.46 prints as "1.5 K".
  std::string Fixture() override {
    return R"({"accounts":[{"account":"demo","password":"demo1234","uid":"10001",)"
           R"("user_code":"demo","files":[)"
           R"({"id":"700002","name":"安装包.zip.ke","size":20000,"password":"8888",)"
           R"("password_on":true},)"
           R"({"id":"700003","name":"视频.mp4","size":1500}]}]})";
  }
};

TEST_F(ShareCliTest, ResolvePrintsLinkNameAndSizeOrTheFailure) {
  CliRun run = Run({"resolve", emulator_.ShareUrlOfFile("700003")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{"直链：" + emulator_.DirectUrlOfFile("700003"),
                                      "文件名：视频.mp4", "文件大小：1.5 K"}));

  run = Run({"resolve", emulator_.ShareUrlOfFile("700002"), "--password", "8888"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "直链：" + emulator_.DirectUrlOfFile("700002"))) << run.out;

  // This also covers the "--password=" spelling. A failure leaves standard output empty and goes
  // to standard error with code 1, so a script that captures the output can't take a message for a
  // link.
  run = Run({"resolve", emulator_.ShareUrlOfFile("700002"), "--password=0000"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Has(run.err, "获取失败：获取三级跳转链接为空！")) << run.err;
  EXPECT_TRUE(Has(run.err, "密码不正确")) << run.err;

  // No file has this address, so resolving stops one step earlier than with a wrong password: the
  // message names the second-level link, not the third-level one.
  run = Run({"resolve", "https://" + emulator_.ShareHost() + "/inothing"});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(Has(run.err, "获取失败：获取二级跳转链接为空！")) << run.err;

  // Code 2 marks a wrong number of arguments, as distinct from 1 for a link that could not be
  // resolved.
  EXPECT_EQ(Run({"resolve"}).code, 2);
  EXPECT_EQ(Run({"resolve", "a", "b"}).code, 2);
}

TEST_F(ShareCliTest, ParsePrintsOneTabSeparatedRowPerFile) {
  // The setting has to be in the file before the program starts. It turns "安装包.zip.ke" into
  // "安装包.zip", whose type is then ".zip".
  ASSERT_TRUE(platform::WriteProfileString(ConfigPath(), G("下载设置"),
                                           G("选择框_智能处理ke扩展名"), G("真")));
  const std::string shareUrl = emulator_.ShareUrlOfFile("700002");
  const std::string plainUrl = emulator_.PlainUrlOfFile("700003", true);
  const std::string deadUrl = "https://" + emulator_.ShareHost() + "/inothing";
  // UTF-8 with LF line ends, as a file or a terminal gives it; words around the links, a chat
  // line, and a link that no longer works (listed with its reason as a seventh field).
  const std::string text = "给你分享几个文件：\n链接：" + shareUrl + "\n密码:8888\n\n下载 " +
                           plainUrl + "\n" + deadUrl + " 提取码：1234\n";
  // The fields are name, type, size, share link, password and direct link. Empty fields keep their
  // tabs, so columns stay in place: the plain address has no share link or password, and the dead
  // link has only those two before its reason.
  const std::vector<std::string> expected = {
      "安装包.zip\t.zip\t19.5 K\t" + shareUrl + "\t8888\t" + emulator_.DirectUrlOfFile("700002"),
      "视频.mp4\t.mp4\t未知\t\t\t" + plainUrl, "\t\t\t" + deadUrl + "\t1234\t\t链接已失效"};

  CliRun run = Run({"parse"}, text);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Lines(run.out), expected);

  std::ofstream(dir_ / "links.txt", std::ios::binary) << text;
  run = Run({"parse", dir_ / "links.txt"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Lines(run.out), expected);

  run = Run({"parse", "-"}, "");
  // Empty input is a success without rows, while a file that does not exist gives code 2.
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Run({"parse", dir_ / "missing.txt"}).code, 2);
}

TEST_F(ShareCliTest, ParseShowsControlCharactersOfPagesAsQuestionMarks) {
  devserver::ScriptedHost& host = StartScriptedShareHost();
  // The title holds an escape, a bell and a tab. Printed raw, the first two could steer the
  // terminal and the tab would split the name into two fields.
  host.Script("/iesc", {Html("<title>\x1b]0;owned\x07\tname.txt - 栖桐云</title>"
                             "<span>文件大小：</span>1 K<br><iframe src=\"/fn?x\">")});
  const CliRun run = Run({"parse"}, ScriptedUrl("/iesc") + "\n");
  ASSERT_EQ(run.code, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), "?]0;owned??name.txt");
}

TEST_F(ShareCliTest, InterruptEndsAParseThatWaitsOnTheService) {
  devserver::ScriptedHost& host = StartScriptedShareHost();
  devserver::ScriptedAnswer slow = Html("<html></html>");
  // The delay is far longer than the case should take, so the parse has to end by the signal and
  // not by an answer.
  slow.fault.delayMs = 60000;
  host.Script("/islow", {slow});
  host.Script("/fast/", {Html("x")});
  const pid_t pid = Start({"parse"}, ScriptedUrl("/fast/a.bin") + "\n" + ScriptedUrl("/islow") +
                                         "\n" + ScriptedUrl("/fast/b.bin") + "\n");
  // Waits up to 2000 x 10 ms = 20 s for the second link's request. An earlier signal could arrive
  // before the first row is done, and the output check below would fail.
  for (int i = 0; i < 2000 && host.RequestsTo("/islow").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(host.RequestsTo("/islow").size(), 1u);
  ::kill(pid, SIGINT);
  const CliRun run = Finish(pid);
  // 130 is the shell convention for an interrupted program: 128 + 2, the number of SIGINT.
  EXPECT_EQ(run.code, 130);
  // The row finished before the interrupt is still printed, and the link after the hanging one is
  // not requested.
  EXPECT_EQ(Lines(run.out),
            std::vector<std::string>{"a.bin\t.bin\t未知\t\t\t" + ScriptedUrl("/fast/a.bin")});
  EXPECT_TRUE(Has(run.err, "已中断")) << run.err;
  EXPECT_TRUE(host.RequestsTo("/fast/b.bin").empty());
}

}  // namespace
}  // namespace qitong::share

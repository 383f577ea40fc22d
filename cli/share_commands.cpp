// resolve and parse: the share-link commands of the command-line client.
#include "cli/share_commands.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/app_state.h"
#include "core/config.h"
#include "core/text.h"
#include "net/abort_token.h"
#include "share/direct_link.h"
#include "share/task_text.h"

namespace qitong::cli {

using core::literals::operator""_gbk;

namespace {

constexpr int kExitInterrupted = 130;

// Texts from pages and answers may hold control characters (terminal escapes, tabs, line
// breaks); on the terminal and in the tab-separated rows each becomes "?".
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Ctrl-C: the handler only sets a flag (nothing else is safe in a signal handler); a watcher
// thread turns it into an abort of the request in flight.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { interrupted.store(true); }

class InterruptWatch {
 public:
  explicit InterruptWatch(net::AbortToken& token) : token_(token) {
    interrupted.store(false);
    previousInt_ = std::signal(SIGINT, OnInterrupt);
    previousTerm_ = std::signal(SIGTERM, OnInterrupt);
    watcher_ = std::thread([this] {
      while (!done_.load()) {
        if (interrupted.load()) {
          token_.Abort();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~InterruptWatch() {
    done_.store(true);
    watcher_.join();
    std::signal(SIGINT, previousInt_);
    std::signal(SIGTERM, previousTerm_);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  net::AbortToken& token_;
  std::atomic<bool> done_{false};
  std::thread watcher_;
  void (*previousInt_)(int) = SIG_DFL;
  void (*previousTerm_)(int) = SIG_DFL;
};

bool ReadAll(std::FILE* in, std::string& bytes) {
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
  return std::ferror(in) == 0;
}

}  // namespace

int RunResolve(CliContext& ctx) {
  std::string password;
  const bool hasPassword = ctx.TakeOption("--password", password);
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() != 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong resolve SHARE_URL [--password P]");
  }
  std::string fileName, fileSize, errorText;
  const std::string link = share::ResolveDirectLink(
      Arg(args[0]), hasPassword ? Arg(password) : std::string(), fileName, fileSize, errorText);
  if (link.empty()) {
    if (!errorText.empty()) return ctx.Fail(kExitFailed, errorText);
    return ctx.FailUtf8(kExitFailed, "获取失败：下载服务器没有给出直链");
  }
  ctx.Print("直链："_gbk + Printable(link));
  ctx.Print("文件名："_gbk + Printable(fileName));
  ctx.Print("文件大小："_gbk + Printable(fileSize));
  return kExitOk;
}

int RunParse(CliContext& ctx) {
  const auto& args = ctx.Positionals();
  if (ctx.UsageError() || args.size() > 1) {
    return ctx.FailUtf8(kExitUsage, "用法：qitong parse [FILE|-]");
  }
  std::string bytes;
  if (args.empty() || args[0] == "-") {
    if (!ReadAll(ctx.In(), bytes)) return ctx.FailUtf8(kExitUsage, "无法读取标准输入");
  } else {
    std::ifstream file(args[0], std::ios::binary);
    if (!file) return ctx.FailUtf8(kExitUsage, "无法打开文件 " + args[0]);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // The same ".ke" setting as the main window's check box.
  core::App().SmartKeExtension.store(
      core::ReadConfigValue("下载设置"_gbk, "选择框_智能处理ke扩展名"_gbk) == "真"_gbk);

  net::AbortToken cancel;
  size_t printed = 0;
  {
    InterruptWatch watch(cancel);
    share::ParseTaskText(
        core::Utf8ToGbk(bytes),
        [&](const share::TaskRow& row) {
          ctx.Print(Printable(row.Name) + "\t" + Printable(row.Type) + "\t" + Printable(row.Size) +
                    "\t" + Printable(row.ShareLink) + "\t" + Printable(row.Password) + "\t" +
                    Printable(row.DirectLink));
          std::fflush(stdout);
          ++printed;
        },
        &cancel);
  }
  if (cancel.IsAborted()) {
    return ctx.FailUtf8(kExitInterrupted,
                        "已中断（已列出 " + std::to_string(printed) + " 个任务）");
  }
  return kExitOk;
}

}  // namespace qitong::cli

// qitong: the command-line client. Global options, the command table and the help text.
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_context.h"
#include "cli/file_commands.h"
#include "cli/folder_commands.h"
#include "cli/link_commands.h"
#include "cli/listing_commands.h"
#include "cli/session_commands.h"
#include "cli/share_commands.h"
#include "cli/transfer_commands.h"
#include "core/config.h"
#include "core/places.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process_secrets.h"

namespace qitong::cli {
namespace {

// One command: its name, its argument synopsis, one line of help, and its routine. A group of
// commands lives in its own cli/<group>_commands.cpp; adding a command is one line here.
struct Command {
  // Matched whole and in exact case by FindCommand, so it must be unique in the table.
  std::string_view name;
  // Empty for a command without arguments; PrintHelp then leaves out the separating space.
  std::string_view synopsis;
  std::string_view summary;
  // Receives a context holding only the arguments after the command name; its return value becomes
  // the exit code of the process.
  int (*run)(CliContext&);
};

// The order here is the order in the help text. The views point at string literals, which live as
// long as the program, so the table owns nothing and needs no set-up at start.
constexpr Command kCommands[] = {
    {"login", "ACCOUNT [--remember]",
     "登录（密码从无回显提示或标准输入读取；--remember 即“记住密码”）", RunLogin},
    {"logout", "", "退出登录", RunLogout},
    {"session", "", "检查已保存的登录状态", RunSession},
    {"ls", "[FOLDER_ID] [--json]",
     "列出文件夹（默认根目录 -1）：先文件夹后文件，每行 类型 ID 名称 大小 时间", RunLs},
    {"mkdir", "PARENT_ID NAME [--desc TEXT]", "新建文件夹", RunMkdir},
    {"edit-folder", "ID NAME [--desc TEXT]", "修改文件夹名称和备注（不给 --desc 时保留原备注）",
     RunEditFolder},
    {"rmdir", "ID", "删除文件夹", RunRmdir},
    {"rm", "FILE_ID...", "删除文件", RunRm},
    {"mv", "FILE_ID TARGET_ID", "移动文件（TARGET_ID 小于 1 即根目录）", RunMv},
    {"desc", "FILE_ID [TEXT]", "显示或修改文件备注", RunDesc},
    {"passwd", "file|folder ID on|off [PASSWORD|-|env:NAME]",
     "打开或关闭文件/文件夹密码（不给 PASSWORD 时保留原密码；- 从标准输入读取，env:NAME 取环境"
     "变量 NAME，见下文“密码”）",
     RunPasswd},
    {"share", "file|folder ID", "显示文件/文件夹的外链文本（分享窗口复制的内容）", RunShare},
    {"targets", "FILE_ID", "列出文件可以移动到的文件夹（ID 名称）", RunTargets},
    {"resolve", "SHARE_URL [--password P|-|env:NAME]", "解析文件外链：显示直链、文件名和大小",
     RunResolve},
    {"parse", "[FILE|-]",
     "解析外链文本（文件或标准输入）：每个文件一行，名称 类型 大小 外链 密码 直链（以制表符分隔；"
     "失效的链接多一列：原因）",
     RunParse},
    {"get",
     "FILE_ID|SHARE_URL|- [--password P|-|env:NAME] [--dir DIR] [--resume] [-j N] | --recursive "
     "FOLDER_ID "
     "[--dir DIR] [-j N]",
     "下载文件（网盘文件ID、外链或标准输入的外链文本）到 DIR，不给 --dir 时到当前目录"
     "（不用图形界面的下载位置设置）；同名文件已存在时另存为“名称 (1)”；Ctrl-C 停止，"
     "--resume 续传本程序停下的下载（已下载完的文件会再下载一份“名称 (1)”）；"
     "--recursive 下载整个文件夹（保存为同样的目录树，本地已有的文件跳过，未完成的续传）；"
     "-j N 同时下载 N 个文件（1 到 10，默认取设置“同时下载的任务数”）",
     RunGet},
    {"put", "FILE... [--folder ID] | --recursive LOCAL_DIR [--folder ID]",
     "上传文件到文件夹（默认根目录 -1），显示每个文件的结果；--recursive 上传整个文件夹"
     "（网盘上建立同样的文件夹树，已有的同名文件夹沿用，已有的同名文件跳过）",
     RunPut},
    {"queue", "list|start [-j N]|clear",
     "图形界面保存的下载列表：列出、开始下载（每个文件存到图形界面为它选的文件夹，"
     "该文件夹不存在时到当前目录；结束后保存）、清空下载完成列表",
     RunQueue},
};

// Linear search that returns a pointer into the static table, valid for the whole run, or nullptr
// for an unknown name. Callers must test for nullptr before use.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The caller picks the stream: stdout when help was asked for, stderr when the command is missing,
// so that a script's captured output stays free of usage text.
void PrintHelp(std::FILE* out) {
  std::fputs(
      "用法：qitong [--config FILE] COMMAND [ARGS...]\n"
      "\n"
      "栖桐云盘的命令行客户端，与图形界面使用同一个配置文件（--config FILE 指定其他位置）。\n"
      "输出为 UTF-8。\n"
      "\n"
      "命令：\n",
      out);
  for (const Command& command : kCommands) {
    std::string line = "  " + std::string(command.name);
    if (!command.synopsis.empty()) line += " " + std::string(command.synopsis);
    // A string_view need not end in a zero byte, so the summary is printed with an explicit
    // length; "%.*s" takes that length as an int, hence the cast.
    std::fprintf(out, "%s\n      %.*s\n", line.c_str(), static_cast<int>(command.summary.size()),
                 command.summary.data());
  }
  std::fputs(
      "\n"
      "选项：\n"
      "  --config FILE   使用 FILE 作为配置文件\n"
      "  --help, -h      显示本帮助；qitong help COMMAND 或 qitong COMMAND --help 显示命令用法\n"
      "  --version       显示版本\n"
      "  --              其后的参数不再当作选项（名称以 - 开头时）\n"
      "\n"
      "密码：get、resolve 的 --password 和 passwd 的 PASSWORD 写作 - 时从标准输入读取一行，\n"
      "写作 env:NAME 时取环境变量 NAME 的值，这两种方式其他用户看不到；直接写在命令行上的\n"
      "密码在命令运行期间本机的每个用户都能从进程列表（/proc/PID/cmdline）中读到。\n"
      "login 的密码总是从无回显提示或标准输入读取。\n"
      "\n"
      "登录状态：login --remember 像图形界面的“记住密码”一样保存会话（有桌面密钥库时密码和\n"
      "cookie 在密钥库中，否则在配置文件中）；不加 --remember 时，会话只保存到本次系统登录结束\n"
      "（$XDG_RUNTIME_DIR 下的私有文件，未设置该变量时在配置文件旁）。\n"
      "\n"
      "文件位置：安装的程序把配置文件（设置、记住的登录）放在\n"
      "$XDG_CONFIG_HOME/qitong-disk/config（未设置时 ~/.config/qitong-disk/config），下载列表\n"
      "在它旁边的 config.downloads 和 config.completed 中；图形界面\n"
      "默认下载到用户下载目录（xdg-user-dirs）下的“栖桐云盘”文件夹。程序目录中有 config 文件，\n"
      "或程序目录可写且不是系统目录时为便携模式：配置文件和 download 文件夹都在程序旁。\n"
      "qitong get 不给 --dir 时总是下载到当前目录。\n"
      "\n"
      "退出码：0 成功；1 服务拒绝或未登录（显示服务的提示）；2 参数错误；\n"
      "        3 无法连接服务或答复无法识别。\n",
      out);
  // The paths are looked up at the moment of printing. With "--config a --help" the override has
  // already been set, while in "--help --config a" the loop in Main returns before it reaches the
  // override.
  std::fprintf(out, "\n本次使用：配置文件 %s\n          图形界面的默认下载目录 %s\n",
               PrintableUtf8(platform::ToNativePath(core::ConfigFile())).c_str(),
               PrintableUtf8(platform::ToNativePath(core::DefaultDownloadDir())).c_str());
}

void PrintCommandHelp(std::FILE* out, const Command& command) {
  std::fprintf(out, "用法：qitong %.*s %.*s\n  %.*s\n", static_cast<int>(command.name.size()),
               command.name.data(), static_cast<int>(command.synopsis.size()),
               command.synopsis.data(), static_cast<int>(command.summary.size()),
               command.summary.data());
}

int Main(int argc, char** argv) {
  // Passwords and the session cookie pass through this process: no core file may keep them.
  platform::KeepSecretsOutOfDumps();
  // The program name is left out, so index 0 is the first real argument.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Must come before the option loop, because --help inside the loop already prints the
  // configuration file and the download folder.
  core::UseProgramPlaces(platform::ExecutableDirectory());

  // Global options stand before the command.
  std::size_t at = 0;
  // Stops at the first word that is not an option, leaving later options to the command: in
  // "--config a ls --json", `at` goes from 0 to 2 and stops at "ls". A lone "-" has length 1, so
  // it ends the loop and is looked up as a command name.
  while (at < args.size() && args[at].size() > 1 && args[at][0] == '-') {
    const std::string& option = args[at];
    if (option == "--help" || option == "-h") {
      PrintHelp(stdout);
      return kExitOk;
    }
    if (option == "--version") {
      std::puts("qitong " QITONG_VERSION);
      return kExitOk;
    }
    // The bound test protects args[at + 1]. A "--config" that is the last word fails it, does not
    // match the "--config=" form either, and ends as an unknown option with the usage exit code.
    if (option == "--config" && at + 1 < args.size()) {
      core::SetConfigFileOverride(platform::FromNativePath(args[at + 1]));
      at += 2;
    } else if (option.rfind("--config=", 0) == 0) {
      // The 9 is the length of "--config=", so "--config=a" yields "a"; the search from position 0
      // above accepts that text only as a prefix.
      core::SetConfigFileOverride(platform::FromNativePath(option.substr(9)));
      at += 1;
    } else {
      std::fprintf(stderr, "qitong: 未知选项 %s（见 qitong --help）\n",
                   PrintableUtf8(option).c_str());
      return kExitUsage;
    }
  }
  // Reached with no arguments at all, or with global options alone; both count as a usage error,
  // unlike an explicit --help.
  if (at == args.size()) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  const std::string name = args[at];
  if (name == "help") {
    // Only the first word after "help" is looked at. A missing or unknown name gives nullptr,
    // which falls back to the full help and still exits with success.
    const Command* command = at + 1 < args.size() ? FindCommand(args[at + 1]) : nullptr;
    if (command != nullptr) {
      PrintCommandHelp(stdout, *command);
    } else {
      PrintHelp(stdout);
    }
    return kExitOk;
  }
  // Looked up before the context is built, so an unknown name ends here and none of its arguments
  // are interpreted.
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    std::fprintf(stderr, "qitong: 未知命令 %s（见 qitong --help）\n", PrintableUtf8(name).c_str());
    return kExitUsage;
  }
  // The extra 1 skips the command name: for "--config a rm 5 6", `at` is 2 and the context gets
  // "5" and "6". The cast gives the iterator arithmetic a signed offset.
  CliContext ctx(std::vector<std::string>(args.begin() + static_cast<long>(at) + 1, args.end()),
                 stdout, stderr, stdin);
  // Checked before the command runs, so asking for help needs neither valid arguments nor a saved
  // login, and nothing is sent to the service.
  if (ctx.TakeFlag("--help") || ctx.TakeFlag("-h")) {
    PrintCommandHelp(stdout, *command);
    return kExitOk;
  }
  return command->run(ctx);
}

}  // namespace
}  // namespace qitong::cli

int main(int argc, char** argv) {
  // Among others: a file-size limit (ulimit -f) makes a write past it fail (EFBIG), which a
  // download reports and gives back, instead of killing the program part way.
  qitong::platform::PrepareCommandLineProcess();
  // Runs only after the process set-up above, so every file the command writes is already covered
  // by it; the result is the exit status.
  return qitong::cli::Main(argc, argv);
}

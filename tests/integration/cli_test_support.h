// Shared set-up of the tests that run the built `qitong` program: a child process per run with
// its own configuration, runtime directory, standard input and output files, and a deadline.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace qitong::testutil {

// What one run of the program left: its exit code (-1 when it did not exit normally) and what
// it wrote on stdout and stderr.
struct CliRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The lines of `text`, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Adds the running of `qitong` to an emulator fixture `Base` (an EmulatorTest of
// tests/support/emulator_test.h): every run gets `--config ConfigPath()` and a private
// XDG_RUNTIME_DIR (where a session without --remember is kept), reads `input` as its standard
// input and writes stdout and stderr into files (no pipe can fill up).
template <typename Base>
class CliTestBase : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    ASSERT_STRNE(QITONG_CLI, "") << "the qitong program was not built";
    runtimeDir_ = this->dir_ / "run";
    ASSERT_EQ(::mkdir(runtimeDir_.c_str(), 0700), 0);
  }

  // Starts `qitong --config <config> args...`; its pid, for Finish (or -1 when fork failed).
  pid_t Start(std::vector<std::string> args, const std::string& input = {}) {
    const std::string inPath = this->dir_ / "stdin";
    const std::string outPath = this->dir_ / "stdout";
    const std::string errPath = this->dir_ / "stderr";
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << input;
    command_ = args.empty() ? std::string() : args.front();
    args.insert(args.begin(), {QITONG_CLI, "--config", this->ConfigPath()});
    args.insert(args.begin(), wrapper_.begin(), wrapper_.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The environment is made before the fork: the child of a process with threads (the
    // emulator's) may only call async-signal-safe functions until it execs.
    std::vector<std::string> envText;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      const std::string_view name = text.substr(0, text.find('='));
      bool replaced = name == "XDG_RUNTIME_DIR";
      for (const auto& [extraName, value] : childEnvironment_) replaced |= name == extraName;
      if (!replaced) envText.emplace_back(text);
    }
    envText.push_back("XDG_RUNTIME_DIR=" + runtimeDir_);
    for (const auto& [name, value] : childEnvironment_) {
      if (value) envText.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(::open(inPath.c_str(), O_RDONLY), 0);
      ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      if (!childWorkingDir_.empty() && ::chdir(childWorkingDir_.c_str()) != 0) ::_exit(126);
      if (childFileSizeLimit_ >= 0) {
        // Ignored stays ignored across exec: write() fails with EFBIG. Left at its default,
        // the program itself must ignore it or be killed by the first write past the limit.
        ::signal(SIGXFSZ, childIgnoresFileSizeSignal_ ? SIG_IGN : SIG_DFL);
        const rlimit limit{static_cast<rlim_t>(childFileSizeLimit_),
                           static_cast<rlim_t>(childFileSizeLimit_)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    EXPECT_GT(pid, 0) << "fork failed";
    return pid;
  }

  // Waits for the program and collects its output. One that does not end within a minute is
  // killed, so a hang fails the test instead of stalling the suite.
  CliRun Finish(pid_t pid) {
    CliRun run;
    if (pid <= 0) return run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "qitong did not end: " << command_;
        return run;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadWholeFile(this->dir_ / "stdout");
    run.err = ReadWholeFile(this->dir_ / "stderr");
    return run;
  }

  CliRun Run(std::vector<std::string> args, const std::string& input = {}) {
    return Finish(Start(std::move(args), input));
  }

  // Logs "demo" in through the program (no --remember).
  void LogIn() {
    const CliRun login = Run({"login", "demo"}, "demo1234\n");
    ASSERT_EQ(login.code, 0) << login.err;
  }

  std::string runtimeDir_;
  // For the next runs: the largest file the program may write (RLIMIT_FSIZE, a full disk as
  // the program sees it); -1: no limit.
  std::int64_t childFileSizeLimit_ = -1;
  // With such a limit: whether the program starts with SIGXFSZ ignored (as a shell's `ulimit -f`
  // does not leave it) or at its default.
  bool childIgnoresFileSizeSignal_ = true;
  // For the next runs: a program and its arguments that run qitong (strace, ...); empty: none.
  std::vector<std::string> wrapper_;
  // For the next runs: environment variables set to a value, or removed (nullopt), in the
  // program's environment only (this process's own environment is never changed).
  std::vector<std::pair<std::string, std::optional<std::string>>> childEnvironment_;
  // For the next runs: the program's working directory; empty: this process's.
  std::string childWorkingDir_;

 private:
  std::string command_;  // the first argument of the last run, for failure messages
};

}  // namespace qitong::testutil

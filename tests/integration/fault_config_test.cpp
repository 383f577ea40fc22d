// A process killed while it saves the configuration file: at whatever moment the kill lands, the
// file on disk is the previous content or the new one, whole, never a mixture or a cut. Two
// processes saving into one configuration file at once: neither loses the other's keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/text.h"
#include "platform/profile_file.h"
#include "tests/integration/transfer_test_support.h"
#include "tests/unit/scratch_dir.h"

namespace qitong::platform {
namespace {

using core::literals::operator""_gbk;

// The value of write `n`: its number, then a filler whose length and letter depend on it, so that
// a value cut or mixed from two writes is told apart from every whole one.
std::string ValueOf(long n) {
  return "round" + std::to_string(n) + ":" +
         std::string(150000 + static_cast<std::size_t>(n % 7) * 1000,
                     static_cast<char>('A' + n % 26));
}

// The number of a whole value, or -1 when the text is no value ValueOf gives.
long NumberOf(const std::string& value) {
  if (value.rfind("round", 0) != 0) return -1;
  const std::size_t colon = value.find(':');
  if (colon == std::string::npos) return -1;
  const long n = std::stol(value.substr(5, colon - 5));
  return value == ValueOf(n) ? n : -1;
}

// The whole file as it must read with `value` under the list key (lines of this layout only).
std::string FileWith(const std::string& value) {
  return "[配置]\n账号=demo\n[超级列表框]\n超级列表框_下载列表="_gbk + value +
         "\n[下载设置]\n选择框_启动断点续载=真\n"_gbk;
}

TEST(ConfigCrashTest, AKillWhileSavingLeavesThePreviousOrTheNewFileWhole) {
  testutil::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir / "config";
  const std::string section = "超级列表框"_gbk;
  const std::string key = "超级列表框_下载列表"_gbk;
  ASSERT_TRUE(testutil::WriteBytes(path, FileWith(ValueOf(0))));

  constexpr int kRounds = 60;
  int changed = 0;
  std::string previous = testutil::ReadBytes(path);
  for (int round = 1; round <= kRounds; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The writer saves new values one after another until it is killed.
      for (long n = round * 100000L + 1; n < round * 100000L + 100000; ++n) {
        WriteProfileString(path, section, key, ValueOf(n));
      }
      ::_exit(0);
    }
    // Kill moments spread over the first 120 ms (a write with its flushes takes some tens of
    // ms here): before the first write, and anywhere inside later ones (temporary file, its
    // writing, flushing, the rename).
    std::this_thread::sleep_for(std::chrono::microseconds((round * 7919) % 120000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    const std::string now = testutil::ReadBytes(path);
    if (now == previous) continue;
    ++changed;
    const long n = NumberOf(ReadProfileString(path, section, key));
    ASSERT_GT(n, round * 100000L) << "round " << round << ": the value is cut or mixed";
    ASSERT_EQ(now, FileWith(ValueOf(n))) << "round " << round;
    EXPECT_EQ(ReadProfileString(path, "配置"_gbk, "账号"_gbk), "demo");
    previous = now;
  }
  RecordProperty("rounds_with_a_new_file", changed);
  EXPECT_GT(changed, 0);  // the kills did land after whole writes too, so both sides were seen

  // Interrupted writes leave their temporary files beside it (owner-only, never read); the
  // file itself is still the last whole one.
  int leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    if (entry.path().filename() != "config" && entry.path().filename() != "config.lock") {
      ++leftovers;
    }
  }
  RecordProperty("temporary_files_left", leftovers);
  EXPECT_EQ(testutil::ReadBytes(path), previous);

  // The writers were killed holding the lock of the file, most of them: it ended with them, and
  // the next write goes through.
  EXPECT_TRUE(WriteProfileString(path, "配置"_gbk, "账号"_gbk, "next"));
  EXPECT_EQ(ReadProfileString(path, "配置"_gbk, "账号"_gbk), "next");
}

// The window program and a command-line run (or two runs) each change keys of their own in the
// same configuration file at the same time. Every write rereads the file and renames a new whole
// one over it; without a lock shared by the processes, one of them would write back a file read
// before the other's change and so drop it.
TEST(ConfigProcessesTest, TwoProcessesWritingAtOnceLoseNoKey) {
  testutil::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir / "config";
  ASSERT_TRUE(testutil::WriteBytes(path, "[配置]\n账号=demo\n"_gbk));
  const std::string sections[] = {"下载设置"_gbk, "超级列表框"_gbk};
  constexpr int kWriters = 2;
  constexpr int kKeys = 200;
  auto keyOf = [](int writer, int i) {
    return "w" + std::to_string(writer) + "_" + std::to_string(i);
  };

  // The writers wait on a pipe and start together when it is closed.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  pid_t writers[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      ::close(start[1]);
      char byte = 0;
      (void)::read(start[0], &byte, 1);
      int failed = 0;
      for (int i = 0; i < kKeys; ++i) {
        if (!WriteProfileString(path, sections[i % 2], keyOf(w, i), std::to_string(i))) ++failed;
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
  }

  int lost = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kKeys; ++i) {
      if (ReadProfileString(path, sections[i % 2], keyOf(w, i), "lost") != std::to_string(i)) {
        ++lost;
      }
    }
  }
  EXPECT_EQ(lost, 0) << "of " << kWriters * kKeys << " keys";
  EXPECT_EQ(ReadProfileString(path, "配置"_gbk, "账号"_gbk), "demo");
}

}  // namespace
}  // namespace qitong::platform

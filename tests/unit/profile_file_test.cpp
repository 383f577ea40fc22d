// Tests of the profile (INI) file: Windows profile semantics and atomic, owner-only rewrites.
#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "scratch_dir.h"

namespace qitong::platform {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void Put(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info;
}

class ProfileFile : public ::testing::Test {
 protected:
  testutil::ScratchDir dir_;
  std::string file_ = dir_ / "config";
};

TEST_F(ProfileFile, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(ReadProfileString(file_, "s", "k", "def"), "def");
  EXPECT_EQ(ReadProfileString(file_, "s", "k"), "");
  Put(file_, "[s]\nk=v\nempty=\n[t]\nother=1\n");
  EXPECT_EQ(ReadProfileString(file_, "s", "k", "def"), "v");
  EXPECT_EQ(ReadProfileString(file_, "s", "empty", "def"), "");  // present but empty
  EXPECT_EQ(ReadProfileString(file_, "s", "other", "def"), "def");
  EXPECT_EQ(ReadProfileString(file_, "x", "k", "def"), "def");
}

TEST_F(ProfileFile, NamesMatchIgnoringAsciiCaseAndBlanksAreTrimmed) {
  Put(file_, "  [ Sec ]  \r\n  Key  =  some value \t\r\n");
  EXPECT_EQ(ReadProfileString(file_, "sec", "KEY"), "some value");
  EXPECT_EQ(ReadProfileString(file_, " SEC ", "key "), "some value");
  // Two-byte characters compare exactly: 0x81 0x41 and 0x81 0x61 are different characters.
  Put(file_, "[\x81\x41]\nk=1\n");
  EXPECT_EQ(ReadProfileString(file_, "\x81\x41", "k"), "1");
  EXPECT_EQ(ReadProfileString(file_, "\x81\x61", "k"), "");
}

TEST_F(ProfileFile, WritesCreateUpdateAndDeleteKeys) {
  ASSERT_TRUE(WriteProfileString(file_, "s", "a", "1"));
  ASSERT_TRUE(WriteProfileString(file_, "s", "b", ""));
  ASSERT_TRUE(WriteProfileString(file_, "t", "c", "3"));
  ASSERT_TRUE(WriteProfileString(file_, "S", "A", "one"));  // same key, other case
  EXPECT_EQ(Slurp(file_), "[s]\nA=one\nb=\n[t]\nc=3\n");
  EXPECT_EQ(ReadProfileString(file_, "s", "b", "def"), "");
  ASSERT_TRUE(WriteProfileString(file_, "s", "a", std::nullopt));
  EXPECT_EQ(ReadProfileString(file_, "s", "a", "gone"), "gone");
  EXPECT_EQ(Slurp(file_), "[s]\nb=\n[t]\nc=3\n");
}

TEST_F(ProfileFile, EveryOtherLineIsKeptByteForByte) {
  const std::string before =
      "; comment\r\n"
      "[s]\r\n"
      "  key = old  \r\n"
      "junk line without equals\r\n"
      "\xD5\xCB\xBA\xC5=\xD6\xD0\r\n"
      "\r\n"
      "[t]\r\n"
      "x=1";  // no line ending at the end
  Put(file_, before);
  ASSERT_TRUE(WriteProfileString(file_, "s", "key", "new"));
  ASSERT_TRUE(WriteProfileString(file_, "s", "added", "2"));
  ASSERT_TRUE(WriteProfileString(file_, "t", "y", "3"));
  ASSERT_TRUE(WriteProfileString(file_, "u", "z", "4"));
  EXPECT_EQ(Slurp(file_),
            "; comment\r\n"
            "[s]\r\n"
            "key=new\r\n"
            "junk line without equals\r\n"
            "\xD5\xCB\xBA\xC5=\xD6\xD0\r\n"
            "added=2\r\n"
            "\r\n"
            "[t]\r\n"
            "x=1\r\n"
            "y=3\r\n"
            "[u]\r\n"
            "z=4\r\n");
  EXPECT_EQ(ReadProfileString(file_, "s", "\xD5\xCB\xBA\xC5"), "\xD6\xD0");
}

TEST_F(ProfileFile, RewritesAreAtomicRenamesToAnOwnerOnlyFile) {
  Put(file_, "[s]\nk=1\n");
  ::chmod(file_.c_str(), 0644);
  const ino_t before = StatOf(file_).st_ino;
  ASSERT_TRUE(WriteProfileString(file_, "s", "k", "2"));
  const struct stat after = StatOf(file_);
  EXPECT_NE(after.st_ino, before);  // a new file renamed over the old one
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  // No temporary file is left beside it; the lock file of the writers stays, owner-only too.
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    entries.push_back(entry.path().filename().string());
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"config", "config.lock"}));
  EXPECT_EQ(StatOf(file_ + ".lock").st_mode & 07777, 0600u);

  std::string fresh = dir_ / "fresh";
  ASSERT_TRUE(WriteProfileString(fresh, "s", "k", "v"));
  EXPECT_EQ(StatOf(fresh).st_mode & 07777, 0600u);
}

// A writer killed between mkstemp and rename leaves "config.tmp-XXXXXX" behind; the next save
// removes those leftovers, and nothing else that only looks like one.
TEST_F(ProfileFile, ASaveRemovesTheTemporaryFilesOfKilledWriters) {
  Put(file_, "[s]\nk=1\n");
  struct Case {
    std::string name;
    mode_t mode;  // 0: a symbolic link to the configuration instead of a file
    bool removed;
  };
  const std::vector<Case> cases = {
      {"config.tmp-Ab3dE9", 0600, true},    // a leftover, as mkstemp names and the writer chmods it
      {"config.tmp-zzzzzz", 0600, true},    // any six letters or digits
      {"config.tmp-Q1w2E3", 0644, false},   // readable by others: not one of ours
      {"config.tmp-Q1w2E4", 0700, false},   // other permissions
      {"config.tmp-R5t6Y7", 0, false},      // a link is never followed nor removed
      {"config.tmp-12345", 0600, false},    // five characters
      {"config.tmp-1234567", 0600, false},  // seven characters
      {"config.tmp-ab-d_f", 0600, false},   // not letters and digits
      {"config.tmpXAb3dE9", 0600, false},   // no dash
      {"configXtmp-Ab3dE9", 0600, false},   // no dot
      {"config.Ab3dE9", 0600, false},       // no "tmp-"
      {"other.tmp-Ab3dE9", 0600, false},    // another file's name
  };
  for (const Case& c : cases) {
    const std::string path = dir_ / c.name;
    if (c.mode == 0) {
      ASSERT_EQ(::symlink("config", path.c_str()), 0);
    } else {
      Put(path, "[s]\nk=half\n");
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
  }
  ::mkdir((dir_ / "config.tmp-D1r3ct").c_str(), 0700);  // a directory of that name stays too

  ASSERT_TRUE(WriteProfileString(file_, "s", "k", "2"));
  for (const Case& c : cases) {
    struct stat info {};
    const bool present = ::lstat((dir_ / c.name).c_str(), &info) == 0;
    EXPECT_EQ(present, !c.removed) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "config.tmp-D1r3ct"));
  EXPECT_EQ(ReadProfileString(file_, "s", "k"), "2");
  EXPECT_TRUE(std::filesystem::exists(file_ + ".lock"));
}

// A copy the user keeps beside the file is never taken for a leftover, even owner-only with one
// link, as "cp -p config config.backup" makes it.
TEST_F(ProfileFile, AUsersBackupBesideTheFileSurvivesASave) {
  Put(file_, "[s]\nk=1\n");
  const std::string backup = dir_ / "config.backup";
  Put(backup, "[s]\nk=0\n");
  ASSERT_EQ(::chmod(backup.c_str(), 0600), 0);
  ASSERT_EQ(StatOf(backup).st_nlink, 1u);

  ASSERT_TRUE(WriteProfileString(file_, "s", "k", "2"));
  EXPECT_EQ(Slurp(backup), "[s]\nk=0\n");
  EXPECT_EQ(ReadProfileString(file_, "s", "k"), "2");
}

TEST_F(ProfileFile, DeletingAMissingKeyLeavesTheFileAlone) {
  Put(file_, "[s]\nk=1\n");
  const ino_t before = StatOf(file_).st_ino;
  EXPECT_TRUE(WriteProfileString(file_, "s", "other", std::nullopt));
  EXPECT_TRUE(WriteProfileString(file_, "none", "k", std::nullopt));
  EXPECT_EQ(StatOf(file_).st_ino, before);
  EXPECT_TRUE(WriteProfileString(dir_ / "missing", "s", "k", std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(ProfileFile, RefusesWhatWouldBreakTheLineFormat) {
  Put(file_, "[s]\nk=1\n");
  EXPECT_FALSE(WriteProfileString(file_, "s", "k", "a\nb"));
  EXPECT_FALSE(WriteProfileString(file_, "s", "k", "a\r"));
  EXPECT_FALSE(WriteProfileString(file_, "s", "k", std::string_view("a\0b", 3)));
  EXPECT_FALSE(WriteProfileString(file_, "s", "k=x", "1"));
  EXPECT_FALSE(WriteProfileString(file_, "s]", "k", "1"));
  EXPECT_FALSE(WriteProfileString(file_, "", "k", "1"));
  EXPECT_FALSE(WriteProfileString(file_, "s", " ", "1"));
  EXPECT_FALSE(WriteProfileString(file_, "s", "[k", "1"));
  EXPECT_EQ(Slurp(file_), "[s]\nk=1\n");
}

TEST_F(ProfileFile, LongValuesComeBackWhole) {
  const std::string big(1 << 20, 'x');
  ASSERT_TRUE(WriteProfileString(file_, "s", "big", big));
  ASSERT_TRUE(WriteProfileString(file_, "s", "after", "1"));
  EXPECT_EQ(ReadProfileString(file_, "s", "big"), big);
  EXPECT_EQ(ReadProfileString(file_, "s", "after"), "1");
}

TEST_F(ProfileFile, BinaryGarbageNeitherCrashesNorGetsLost) {
  std::string garbage;
  unsigned state = 12345;
  for (int i = 0; i < 100000; ++i) {
    state = state * 1103515245 + 12345;
    garbage += static_cast<char>(state >> 16);
  }
  Put(file_, garbage);
  (void)ReadProfileString(file_, "s", "k", "def");  // any result, no crash
  ASSERT_TRUE(WriteProfileString(file_, "qitong-new-section", "k", "v"));
  EXPECT_EQ(ReadProfileString(file_, "qitong-new-section", "k"), "v");
  EXPECT_EQ(Slurp(file_).substr(0, garbage.size()), garbage);

  Put(file_, std::string("[s]\nk=ab\0cd\n", 12));
  EXPECT_EQ(ReadProfileString(file_, "s", "k"), "ab");  // a value ends at a zero byte
}

TEST_F(ProfileFile, WriteFailuresAreReported) {
  EXPECT_FALSE(WriteProfileString(dir_ / "no/such/dir/config", "s", "k", "v"));
  // A path that cannot be read as a file is never replaced by a new one.
  std::filesystem::create_directory(dir_ / "adir");
  EXPECT_FALSE(WriteProfileString(dir_ / "adir", "s", "k", "v"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "adir"));
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  Put(file_, "[s]\nk=1\n");
  ::chmod(file_.c_str(), 0);
  EXPECT_FALSE(WriteProfileString(file_, "s", "k2", "2"));  // unreadable: never replaced blindly
  ::chmod(file_.c_str(), 0600);
  EXPECT_EQ(Slurp(file_), "[s]\nk=1\n");
  ::chmod(dir_.Path().c_str(), 0500);
  EXPECT_FALSE(WriteProfileString(file_, "s", "k", "2"));
  ::chmod(dir_.Path().c_str(), 0700);
  EXPECT_EQ(ReadProfileString(file_, "s", "k"), "1");
}

TEST_F(ProfileFile, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 8; ++i) {
        WriteProfileString(file_, "s" + std::to_string(i % 3),
                           "k" + std::to_string(t) + "_" + std::to_string(i), std::to_string(i));
      }
    });
  }
  for (auto& w : writers) w.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(ReadProfileString(file_, "s" + std::to_string(i % 3),
                                  "k" + std::to_string(t) + "_" + std::to_string(i)),
                std::to_string(i));
    }
  }
}

TEST_F(ProfileFile, PathsAreCode936Texts) {
  const std::string name = Utf8ToCp936("配置文件");
  const std::string path = dir_.Path() + "/" + name;
  ASSERT_TRUE(WriteProfileString(path, "s", "k", "v"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "配置文件"));  // a UTF-8 name on disk
  EXPECT_EQ(ReadProfileString(path, "s", "k"), "v");
}

}  // namespace
}  // namespace qitong::platform

namespace qitong::platform {
namespace {

// Sets the modification time of `path` to `seconds` ago.
void AgeBy(const std::string& path, int seconds) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A read answers from the copy kept since the last read while the file is the same one on disk,
// and reads the file again as soon as anything about it tells of a change.
TEST_F(ProfileFile, AReadSeesEveryChangeTheFileShowsAndRereadsNothingElse) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    const char* seen;
  };
  const Case cases[] = {
      {"replaced by a rename (another program's write)",
       [](const std::string& f) {
         Put(f + ".new", "[s]\nk=22\n");
         std::filesystem::rename(f + ".new", f);
         AgeBy(f, 60);
       },
       "22"},
      {"edited in place to another length",
       [](const std::string& f) {
         Put(f, "[s]\nk=333\n");
         AgeBy(f, 60);
       },
       "333"},
      {"edited in place to the same length, modification time moved",
       [](const std::string& f) {
         Put(f, "[s]\nk=2\n");
         AgeBy(f, 30);
       },
       "2"},
      {"removed", [](const std::string& f) { std::filesystem::remove(f); }, "def"},
      // Same inode, length and time: nothing tells of the edit, so the copy answers, and the file
      // was not opened again.
      {"edited in place to the same length, modification time put back",
       [](const std::string& f) {
         const struct stat before = StatOf(f);
         Put(f, "[s]\nk=2\n");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, f.c_str(), times, 0);
       },
       "1"},
  };
  for (const Case& c : cases) {
    Put(file_, "[s]\nk=1\n");
    AgeBy(file_, 60);
    ASSERT_EQ(ReadProfileString(file_, "s", "k", "def"), "1") << c.what;
    c.change(file_);
    EXPECT_EQ(ReadProfileString(file_, "s", "k", "def"), c.seen) << c.what;
  }
}

// A file modified within the last clock tick before it was read may still be edited in place
// within that tick, its identity unchanged; such a copy is not trusted.
TEST_F(ProfileFile, ACopyOfAFileReadJustAfterItsChangeIsNotTrusted) {
  Put(file_, "[s]\nk=1\n");
  const struct stat before = StatOf(file_);
  ASSERT_EQ(ReadProfileString(file_, "s", "k"), "1");
  Put(file_, "[s]\nk=2\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::utimensat(AT_FDCWD, file_.c_str(), times, 0);
  EXPECT_EQ(ReadProfileString(file_, "s", "k"), "2");
}

// Several keys in one rewrite: all of them or none.
TEST_F(ProfileFile, SeveralChangesGoToTheFileTogetherOrNotAtAll) {
  Put(file_, "[a]\nx=1\ny=2\n");
  EXPECT_TRUE(WriteProfileStrings(
      file_, {{"a", "x", std::string("10")}, {"a", "y", std::nullopt}, {"b", "z", std::string("3")}}));
  EXPECT_EQ(Slurp(file_), "[a]\nx=10\n[b]\nz=3\n");
  EXPECT_FALSE(WriteProfileStrings(file_, {{"a", "x", std::string("11")}, {"a", "bad=key", std::string("1")}}));
  EXPECT_EQ(Slurp(file_), "[a]\nx=10\n[b]\nz=3\n");
}

}  // namespace
}  // namespace qitong::platform

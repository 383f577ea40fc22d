// DownloadToFile against a real nginx over HTTPS on loopback: ranged resume, restart, complete
// files, errors, and sizes beyond 32 bits (sparse files, a few KB on the wire).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <optional>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/run_dir.h"
#include "devserver/emulator.h"
#include "platform/file_system.h"
#include "tests/integration/transfer_test_support.h"
#include "tests/unit/scratch_dir.h"
#include "transfer/download_to_file.h"

namespace qitong::transfer {
namespace {

using testutil::NginxServer;
using testutil::PatternBytes;
using testutil::Sha256OfBytes;
using testutil::Sha256OfFile;

// Checks DownloadToFile by itself, with no queue or worker, against files that nginx serves from a
// scratch directory. The suite starts one nginx and shares it, while a test gets its own local
// directory and client configuration. The emulator is there for its certificate, its key and the
// client configuration that accepts them; the downloads go to nginx. Most tests prepare a local
// file, call the Download helper with an offset and a resume flag, and then compare the result
// text, the bytes on disk and the recorded progress calls.
constexpr std::int64_t kFileSize = 8000000;
constexpr std::int64_t kHugePrefix = 3221225472LL;  // 3 GiB, beyond any 32-bit count
// The part that a resumed download of huge.bin has to fetch; the prefix before it is a hole on
// both sides.
constexpr std::int64_t kHugeTail = 5000;

// received counts from the start of the file, including what was there before, while bytes counts
// this transfer alone. After a resume at 4000000 of 8000000 the last call has received 8000000 and
// bytes 4000000. The field order matches the callback's parameters.
struct ProgressCall {
  std::int64_t total, received, elapsed, bytes;
};

class NginxDownloadTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so what it creates is held in static pointers and must not be changed
  // by a test.
  static void SetUpTestSuite() {
    dir_ = new testutil::ScratchDir();
    emulator_ = new devserver::Emulator();
    ASSERT_TRUE(emulator_->Start()) << emulator_->LastError();
    const std::string root = (*dir_) / "www";
    std::filesystem::create_directories(root);
    // The wrong local contents in the tests are made with other second arguments (3, 4 and 5), so
    // leftovers of them cannot pass for this content.
    content_ = new std::string(PatternBytes(kFileSize, 7));
    ASSERT_TRUE(testutil::WriteBytes(root + "/file.bin", *content_));
    ASSERT_TRUE(testutil::WriteBytes(root + "/empty.bin", ""));
    // A sparse file of 3 GiB + 5,000 bytes whose last bytes are known.
    const std::string huge = root + "/huge.bin";
    ASSERT_TRUE(testutil::WriteBytes(huge, ""));
    ASSERT_EQ(truncate(huge.c_str(), kHugePrefix), 0);
    // "r+b" opens the file without emptying it; "wb" would throw away the length that truncate has
    // just set.
    std::FILE* file = std::fopen(huge.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    fseeko(file, kHugePrefix, SEEK_SET);
    const std::string tail = PatternBytes(kHugeTail, 9);
    std::fwrite(tail.data(), 1, tail.size(), file);
    std::fclose(file);
    nginx_ = new NginxServer();
    std::string error;
    ASSERT_TRUE(nginx_->Start(dir_->Path(), root, emulator_->ServerCertPath(),
                              emulator_->ServerKeyPath(), error))
        << error;
  }

  static void TearDownTestSuite() {
    // nginx goes first because it uses the emulator's certificate files and serves from dir_,
    // which is therefore removed last. A pointer left null by a failed setup is harmless to
    // delete.
    delete nginx_;
    delete emulator_;
    delete content_;
    delete dir_;
  }

  void SetUp() override {
    // The pointer is still null if the suite's setup gave up before creating the server; stopping
    // here avoids a null dereference in Download.
    ASSERT_NE(nginx_, nullptr);
    core::SetConfigFileOverride({});
    core::SetRunDir(local_.Path());
    ASSERT_TRUE(emulator_->WriteClientConfig(local_ / "config"));  // trusts the emulator's CA
  }

  // The offset is what the caller claims is on disk and is not checked against the file here,
  // which lets a test pass one that no longer fits.
  std::string Download(const std::string& path, const std::string& target, std::int64_t offset,
                       bool resume) {
    // calls_ therefore describes the latest download alone, even where a test makes several.
    calls_.clear();
    return DownloadToFile(
        nginx_->Url(path), target,
        [this](std::int64_t total, std::int64_t received, std::int64_t elapsed,
               std::int64_t bytes) {
          calls_.push_back({total, received, elapsed, bytes});
        },
        offset, resume);
  }

  static testutil::ScratchDir* dir_;
  static devserver::Emulator* emulator_;
  static NginxServer* nginx_;
  static std::string* content_;
  testutil::ScratchDir local_;
  std::vector<ProgressCall> calls_;
};

testutil::ScratchDir* NginxDownloadTest::dir_ = nullptr;
devserver::Emulator* NginxDownloadTest::emulator_ = nullptr;
NginxServer* NginxDownloadTest::nginx_ = nullptr;
std::string* NginxDownloadTest::content_ = nullptr;

TEST_F(NginxDownloadTest, ResumesFromFourMillionBytesByteExact) {
  const std::string target = local_ / "file.bin";
  ASSERT_TRUE(testutil::WriteBytes(target, content_->substr(0, 4000000)));
  // The last 22 characters are the line break (2), "Range:" (6), "bytes=" (6) and "4000000-" (8).
  // The range is open-ended and its header comes last in the text.
  EXPECT_EQ(DownloadHeaderText(4000000, true).substr(DownloadHeaderText(4000000, true).size() - 22),
            "\r\nRange:bytes=4000000-");

  EXPECT_EQ(Download("/file.bin", target, 4000000, true), "ok");
  EXPECT_EQ(Sha256OfFile(target), Sha256OfBytes(*content_));
  ASSERT_FALSE(calls_.empty());
  // The count starts at the offset, the total is the answer's length plus the offset.
  EXPECT_GT(calls_.front().received, 4000000);
  EXPECT_EQ(calls_.front().bytes, calls_.front().received - 4000000);
  for (const ProgressCall& call : calls_) EXPECT_EQ(call.total, kFileSize);
  EXPECT_EQ(calls_.back().received, kFileSize);
  EXPECT_EQ(calls_.back().bytes, kFileSize - 4000000);
}

TEST_F(NginxDownloadTest, WithoutResumeAnExistingFileIsRewrittenFromItsStart) {
  const std::string target = local_ / "file.bin";
  // Being 1000000 bytes longer than the served file, the old content would leave a tail behind if
  // the file were overwritten without being cut.
  ASSERT_TRUE(testutil::WriteBytes(target, PatternBytes(9000000, 3)));  // longer, wrong bytes
  EXPECT_EQ(Download("/file.bin", target, 0, false), "ok");
  EXPECT_EQ(Sha256OfFile(target), Sha256OfBytes(*content_));
  // With offset 0 nothing was there before, so both counts agree.
  EXPECT_EQ(calls_.front().received, calls_.front().bytes);
  EXPECT_EQ(calls_.back().total, kFileSize);
}

TEST_F(NginxDownloadTest, ACompleteFileCountsAsDoneWithoutWriting) {
  const std::string target = local_ / "file.bin";
  ASSERT_TRUE(testutil::WriteBytes(target, *content_));
  // A range from 8000000 starts just past the last byte, 7999999, so the server answers 416 and
  // states its size. That size equals the offset, which makes the file complete.
  EXPECT_EQ(Download("/file.bin", target, kFileSize, true), "ok");
  EXPECT_EQ(Sha256OfFile(target), Sha256OfBytes(*content_));
  // Although no content arrives, one call still reports the full size, so a progress display can
  // reach its end.
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].total, kFileSize);
  EXPECT_EQ(calls_[0].received, kFileSize);
}

// A partial file that vanished, shrank or grew after its size was taken is never padded with
// zeros nor stitched to the rest: the whole file is fetched again from its start.
TEST_F(NginxDownloadTest, APartialFileThatChangedIsFetchedWholeAgain) {
  const std::string target = local_ / "file.bin";
  // before is what is really on disk, offset what the caller measured earlier. In the last case
  // the server's size matches the offset, yet there is no local file, so that answer alone must
  // not count as done.
  const struct {
    const char* what;
    std::optional<std::string> before;  // nullopt: no file at all
    std::int64_t offset;
  } cases[] = {
      {"vanished", std::nullopt, 4000000},
      {"shrank", content_->substr(0, 1000), 4000000},
      {"grew", PatternBytes(5000000, 5), 4000000},
      {"vanished, the server saying complete", std::nullopt, kFileSize},
  };
  for (const auto& c : cases) {
    // Clears the result of the previous case. The return value is ignored because there may be
    // nothing to remove.
    std::remove(target.c_str());
    if (c.before) {
      ASSERT_TRUE(testutil::WriteBytes(target, *c.before)) << c.what;
    }
    EXPECT_EQ(Download("/file.bin", target, c.offset, true), "ok") << c.what;
    EXPECT_EQ(Sha256OfFile(target), Sha256OfBytes(*content_)) << c.what;
  }
}

TEST_F(NginxDownloadTest, APartialFileLongerThanTheServersIsAFailureAndStaysUntouched) {
  const std::string target = local_ / "file.bin";
  const std::string longer = PatternBytes(kFileSize + 10, 4);
  ASSERT_TRUE(testutil::WriteBytes(target, longer));
  // The same 416 as for a complete file, but the offset is 8000010 against the server's 8000000,
  // so it is reported as a failure.
  EXPECT_EQ(Download("/file.bin", target, kFileSize + 10, true), ResultHttpStatus(416));
  EXPECT_EQ(testutil::ReadBytes(target), longer);
}

TEST_F(NginxDownloadTest, AMissingFileIsAFailureAndLeavesTheLocalFileAlone) {
  const std::string target = local_ / "gone.bin";
  ASSERT_TRUE(testutil::WriteBytes(target, "partial"));
  EXPECT_EQ(Download("/gone.bin", target, 7, true), ResultHttpStatus(404));
  // Without resume the file would be rewritten from its start, so this also shows that it is not
  // emptied before the status is known.
  EXPECT_EQ(Download("/gone.bin", target, 0, false), ResultHttpStatus(404));
  EXPECT_EQ(testutil::ReadBytes(target), "partial");  // no error page written into it
  EXPECT_TRUE(calls_.empty());
}

TEST_F(NginxDownloadTest, ResumesBeyondFourGigabytesOfCountsWithSparseFiles) {
  const std::string target = local_ / "huge.bin";
  ASSERT_TRUE(testutil::WriteBytes(target, ""));
  ASSERT_EQ(truncate(target.c_str(), kHugePrefix), 0);  // sparse: no disk used
  EXPECT_EQ(Download("/huge.bin", target, kHugePrefix, true), "ok");
  EXPECT_EQ(platform::FileSize(target), kHugePrefix + kHugeTail);
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_.back().total, kHugePrefix + kHugeTail);
  EXPECT_EQ(calls_.back().received, kHugePrefix + kHugeTail);
  // 5000 bytes travel, while the total is 3221225472 + 5000 = 3221230472.
  EXPECT_EQ(calls_.back().bytes, kHugeTail);
  std::FILE* file = std::fopen(target.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Just the tail is read and compared; hashing the whole file would mean reading 3 GiB of zeros.
  fseeko(file, kHugePrefix, SEEK_SET);
  std::string tail(kHugeTail, '\0');
  ASSERT_EQ(std::fread(tail.data(), 1, tail.size(), file), tail.size());
  std::fclose(file);
  EXPECT_EQ(tail, PatternBytes(kHugeTail, 9));
}

TEST_F(NginxDownloadTest, AnEmptyFileDownloadsAndCountsAsCompleteWhenResumed) {
  const std::string target = local_ / "empty.bin";
  // The five old bytes must be gone afterwards, though the answer has no content that would
  // overwrite them.
  ASSERT_TRUE(testutil::WriteBytes(target, "stale"));
  EXPECT_EQ(Download("/empty.bin", target, 0, false), "ok");
  EXPECT_EQ(platform::FileSize(target), 0);
  EXPECT_EQ(Download("/empty.bin", target, 0, true), "ok");  // 416 "bytes */0"
  EXPECT_EQ(platform::FileSize(target), 0);
}

TEST_F(NginxDownloadTest, AnUnreachableServerFailsToOpenTheUrl) {
  const std::string target = local_ / "x.bin";
  DownloadOptions options;
  options.connectTimeoutMs = 2000;
  const std::string url =
      "https://127.0.0.1:" + std::to_string(testutil::FreeLoopbackPort()) + "/x";
  // A null progress callback is accepted here.
  EXPECT_EQ(DownloadToFile(url, target, nullptr, 0, false, options), ResultCannotOpenUrl());
  // The target is not created when no connection was made, so a failed attempt leaves no empty
  // file behind.
  EXPECT_FALSE(platform::FileExists(target));
}

}  // namespace
}  // namespace qitong::transfer

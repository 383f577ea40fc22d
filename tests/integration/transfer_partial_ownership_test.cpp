// A partial file is continued only by the download that made it: a pair planted by a share,
// another program or another user stays as it is and the download takes a free name; a record
// that is a link, has a second name or was sealed for another name or file is no proof; a name
// that ends like a partial file is numbered; files that appear under the download's names while
// it runs are left alone; a disk without room says so before it fills, and what was written is
// resumed byte-exact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/text.h"
#include "devserver/emulator.h"
#include "platform/file_system.h"
#include "tests/integration/download_service_test.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/download_service.h"
#include "transfer/format_size.h"
#include "transfer/partial_file.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;
using testutil::ReadBytes;
using testutil::Sha256OfFile;
using testutil::WriteBytes;

constexpr const char* kReportId = "48700001";
constexpr std::uint64_t kReportSize = 300000;  // one plain request
constexpr const char* kLargeId = "48700002";
constexpr std::uint64_t kLargeSize = 9000000;  // in parts with the default part size

struct Target {
  const char* name;
  const char* id;
  std::uint64_t size;
  const char* numbered;  // the name the download takes when the wanted one is someone else's
};

const Target kReport{"report.txt", kReportId, kReportSize, "report (1).txt"};
const Target kLarge{"large.bin", kLargeId, kLargeSize, "large (1).bin"};

class PartialOwnershipTest : public testutil::DownloadServiceTest {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        "[]", R"([{"id":"48700001","name":"report.txt","size":300000},)"
              R"({"id":"48700002","name":"large.bin","size":9000000}])");
  }

  void SetUp() override {
    DownloadServiceTest::SetUp();
    if (HasFatalFailure()) return;
    client_.Switches().DownloadConnections = 4;
  }

  std::string Link(const Target& target) const { return emulator_.ShareUrlOfFile(target.id); }
  std::string Expected(const Target& target) const {
    return devserver::GeneratedContentSha256(target.id, target.size);
  }
  std::string Partial(const std::string& name) const { return testutil::PartialOf(saveDir_, name); }
  std::string Record(const std::string& name) const { return saveDir_ + RecordNameOf(name); }

  void Queue(const Target& target, const std::string& name = std::string()) {
    downloads_.AppendNumbered(WaitingDownload(name.empty() ? target.name : name, "",
                                              Link(target), "", saveDir_, ""));
  }

  // The Range header of every request for the file ("" for none).
  std::vector<std::string> Ranges(const Target& target) const {
    std::vector<std::string> ranges;
    for (const auto& request :
         emulator_.RequestsTo("/d/" + std::string(target.id), devserver::Host::kDownload)) {
      ranges.push_back(request.Header("Range").value_or(""));
    }
    return ranges;
  }

  // True when no request continued the file past its start (an open-ended range "bytes=N-"
  // with N > 0: a resume). The parts of a new plan ask for closed ranges.
  bool AskedOnlyFromTheStart(const Target& target) const {
    for (const std::string& range : Ranges(target)) {
      if (range.size() > 7 && range.back() == '-' && range != "bytes=0-") return false;
    }
    return true;
  }

  void ExpectCompletedAs(const Target& target, const std::string& name) {
    ASSERT_EQ(completed_.Count(), 1) << testutil::CellOf(downloads_, 0, DownloadColumn::kProgress);
    EXPECT_EQ(completed_.At(0)->FileName, name);
    EXPECT_EQ(Sha256OfFile(saveDir_ + name), Expected(target));
  }
};

const std::string kPlanted = testutil::PatternBytes(5000, 9);

// A share offering "report.txt.qtpart" and its record (the record names only the public link
// and the server's real validator): whatever the resume switch, and whether the file comes in
// one request or in parts, the pair stays byte for byte and the download takes a free name.
TEST_F(PartialOwnershipTest, APlantedPairStaysAndTheDownloadTakesAFreeName) {
  for (const Target& target : {kReport, kLarge}) {
    for (const bool resume : {false, true}) {
      SCOPED_TRACE(std::string(target.name) + (resume ? " resume" : " no resume"));
      const std::string etag = testutil::EmulatorETag(target.id, target.size);
      ASSERT_TRUE(testutil::PlantForeignPartial(saveDir_, target.name, Link(target), kPlanted,
                                                etag));
      const std::string plantedRecord = ReadBytes(Record(target.name));
      client_.Switches().ResumeDownloads = resume;
      emulator_.ClearRequests();
      Queue(target);
      RunToEnd();
      ExpectCompletedAs(target, target.numbered);
      EXPECT_EQ(ReadBytes(Partial(target.name)), kPlanted);
      EXPECT_EQ(ReadBytes(Record(target.name)), plantedRecord);
      EXPECT_FALSE(platform::FileExists(saveDir_ + target.name));
      EXPECT_TRUE(AskedOnlyFromTheStart(target)) << ::testing::PrintToString(Ranges(target));
      completed_.Clear();
      ASSERT_TRUE(platform::DeleteFile(saveDir_ + target.numbered));
    }
  }
}

// A pair of ours that fails one check: the record a link to a matching record, the record or
// the partial file with a second name, the record sealed for another name, or beside another
// file (the partial file replaced). None is resumed; both stay; the download takes a free name.
TEST_F(PartialOwnershipTest, ARecordFailingAnyCheckIsNoProof) {
  client_.Switches().ResumeDownloads = true;
  const std::string etag = testutil::EmulatorETag(kReportId, kReportSize);
  const std::string good = devserver::GeneratedContent(kReportId, 0, 1000);
  const std::string elsewhere = dir_ / "elsewhere";
  ASSERT_TRUE(platform::EnsureDirectory(elsewhere));
  struct Case {
    const char* what;
    std::function<void()> spoil;  // after a good pair of ours was planted
  } cases[] = {
      {"record is a symbolic link to a matching record",
       [&] {
         ASSERT_EQ(::rename(Record("report.txt").c_str(), (elsewhere + "/rec").c_str()), 0);
         ASSERT_EQ(::symlink((elsewhere + "/rec").c_str(), Record("report.txt").c_str()), 0);
       }},
      {"record has a second name",
       [&] { ASSERT_EQ(::link(Record("report.txt").c_str(), (elsewhere + "/rec").c_str()), 0); }},
      {"partial file has a second name",
       [&] { ASSERT_EQ(::link(Partial("report.txt").c_str(), (elsewhere + "/part").c_str()), 0); }},
      {"record sealed for another name",
       [&] {
         ASSERT_TRUE(testutil::PlantPartial(saveDir_, "other.txt", Link(kReport), good, etag));
         ASSERT_EQ(::rename(Record("other.txt").c_str(), Record("report.txt").c_str()), 0);
         ASSERT_TRUE(platform::DeleteFile(Partial("other.txt")));
       }},
      {"partial file replaced by another with the same bytes",
       [&] {
         ASSERT_TRUE(WriteBytes(elsewhere + "/part", good));
         ASSERT_EQ(::rename((elsewhere + "/part").c_str(), Partial("report.txt").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(testutil::PlantPartial(saveDir_, "report.txt", Link(kReport), good, etag));
    c.spoil();
    const std::string record = ReadBytes(Record("report.txt"));
    emulator_.ClearRequests();
    Queue(kReport);
    RunToEnd();
    ExpectCompletedAs(kReport, kReport.numbered);
    EXPECT_TRUE(AskedOnlyFromTheStart(kReport)) << ::testing::PrintToString(Ranges(kReport));
    EXPECT_EQ(ReadBytes(Partial("report.txt")), good);
    EXPECT_EQ(ReadBytes(Record("report.txt")), record);
    completed_.Clear();
    for (const std::string& name : {Partial("report.txt"), Record("report.txt"),
                                    saveDir_ + kReport.numbered, elsewhere + "/rec",
                                    elsewhere + "/part"}) {
      ::unlink(name.c_str());
    }
  }
}

// A partial file of ours whose record holds no validator cannot tell whether the server's file
// is still the one it began: it is fetched whole again, in its own name, with no range asked.
TEST_F(PartialOwnershipTest, WithoutAValidatorTheWholeFileIsFetched) {
  client_.Switches().ResumeDownloads = true;
  for (const Target& target : {kReport, kLarge}) {
    SCOPED_TRACE(target.name);
    ASSERT_TRUE(testutil::PlantPartial(saveDir_, target.name, Link(target),
                                       testutil::PatternBytes(5000, 4)));  // wrong bytes
    emulator_.ClearRequests();
    Queue(target);
    RunToEnd();
    ExpectCompletedAs(target, target.name);
    EXPECT_TRUE(AskedOnlyFromTheStart(target)) << ::testing::PrintToString(Ranges(target));
    EXPECT_FALSE(platform::FileExists(Partial(target.name)));
    EXPECT_FALSE(platform::FileExists(Record(target.name)));
    completed_.Clear();
  }
}

// A file named like a partial file or a record (a share may offer one) lands under a numbered
// name that ends like neither, so it can never be taken for another download's partial file.
TEST_F(PartialOwnershipTest, ANameEndingLikeAPartialFileIsNumbered) {
  const struct {
    const char* name;
    const char* landsAs;
  } cases[] = {
      {"x.qtpart", "x.qtpart (1)"},
      {"x.qtpart.rec", "x.qtpart (1).rec"},
  };
  for (const auto& c : cases) {
    Queue(kReport, c.name);
    RunToEnd();
    ExpectCompletedAs(kReport, c.landsAs);
    EXPECT_FALSE(platform::FileExists(saveDir_ + c.name));
    completed_.Clear();
  }
}

// Files that appear while the first answer is held back: one at the final name stays and the
// download lands as "report (1).txt"; one put in place of the partial file stays too (the
// download fails rather than write or move it), and the next run leaves it alone as well.
TEST_F(PartialOwnershipTest, FilesAppearingUnderTheDownloadsNamesStay) {
  devserver::Fault held;
  held.delayMs = 1500;
  held.remaining = 1;
  const std::string mine = "a file of the user's own";

  emulator_.SetFault("/d/", held, devserver::Host::kDownload);
  Queue(kReport);
  ASSERT_TRUE(service_->StartDownloads());
  ASSERT_TRUE(testutil::WaitFor([&] { return platform::FileExists(Partial("report.txt")); }));
  ASSERT_TRUE(WriteBytes(saveDir_ + "report.txt", mine));
  service_->WaitForRun();
  ExpectCompletedAs(kReport, kReport.numbered);
  EXPECT_EQ(ReadBytes(saveDir_ + "report.txt"), mine);
  completed_.Clear();
  ASSERT_TRUE(platform::DeleteFile(saveDir_ + "report.txt"));
  ASSERT_TRUE(platform::DeleteFile(saveDir_ + kReport.numbered));

  emulator_.SetFault("/d/", held, devserver::Host::kDownload);
  Queue(kReport);
  ASSERT_TRUE(service_->StartDownloads());
  ASSERT_TRUE(testutil::WaitFor([&] { return platform::FileExists(Partial("report.txt")); }));
  const std::string intruder = dir_ / "intruder";
  ASSERT_TRUE(WriteBytes(intruder, mine));
  ASSERT_EQ(::rename(intruder.c_str(), Partial("report.txt").c_str()), 0);
  service_->WaitForRun();
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(downloads_.At(0)->FailureText, ResultCannotOpenFile());
  EXPECT_EQ(ReadBytes(Partial("report.txt")), mine);
  EXPECT_FALSE(platform::FileExists(saveDir_ + "report.txt"));

  client_.Switches().ResumeDownloads = true;
  RunToEnd();
  ExpectCompletedAs(kReport, kReport.numbered);
  EXPECT_EQ(ReadBytes(Partial("report.txt")), mine);
}

// Another user's pair in a folder both may write: planted by a child that became "nobody",
// sealed as this program would seal it. Its owner alone makes it someone else's: it stays with
// its owner and bytes, and the download lands as a file of ours under a free name.
TEST_F(PartialOwnershipTest, AnotherUsersPairIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chmod(saveDir_.c_str(), 0777), 0);
  const int dirFd = ::open(saveDir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirFd, 0);
  const std::string partialName = PartialNameOf("report.txt");
  const std::string recordName = RecordNameOf("report.txt");
  const pid_t child = ::fork();
  if (child == 0) {
    // The folder was opened before: the folders above it need not be open to that user.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const int a = ::openat(dirFd, partialName.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    const int b = ::openat(dirFd, recordName.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ::fchmod(a, 0666);
    ::fchmod(b, 0666);
    ::_exit(a >= 0 && b >= 0 ? 0 : 1);
  }
  ::close(dirFd);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this system does not let root become nobody";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Filled in place, so the owner stays: the first bytes of the file and a record sealed for
  // that very file.
  const std::string good = devserver::GeneratedContent(kReportId, 0, 1000);
  PartialRecord record;
  record.Source = Link(kReport);
  record.ETag = testutil::EmulatorETag(kReportId, kReportSize);
  {
    const int fd = ::open(Partial("report.txt").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, good.data(), good.size()), static_cast<ssize_t>(good.size()));
    ::close(fd);
  }
  struct stat info {};
  ASSERT_EQ(::stat(Partial("report.txt").c_str(), &info), 0);
  const std::string sealed = SealPartialRecord(record, "report.txt", info.st_ino);
  {
    const int fd = ::open(Record("report.txt").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, sealed.data(), sealed.size()), static_cast<ssize_t>(sealed.size()));
    ::close(fd);
  }

  client_.Switches().ResumeDownloads = true;
  Queue(kReport);
  RunToEnd();
  ExpectCompletedAs(kReport, kReport.numbered);
  EXPECT_TRUE(AskedOnlyFromTheStart(kReport)) << ::testing::PrintToString(Ranges(kReport));
  EXPECT_EQ(ReadBytes(Partial("report.txt")), good);
  EXPECT_EQ(ReadBytes(Record("report.txt")), sealed);
  ASSERT_EQ(::stat(Partial("report.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  ASSERT_EQ(::stat((saveDir_ + kReport.numbered).c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 0022, 0u);  // not writable by the group or others
}

// The save folder on a small file system of the test's own (a tmpfs mounted by root).
class FullDiskTest : public PartialOwnershipTest,
                     public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    PartialOwnershipTest::SetUp();
    if (HasFatalFailure()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    mountPoint_ = dir_ / "small";
    ASSERT_TRUE(platform::EnsureDirectory(mountPoint_));
    if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=4m") != 0) {
      GTEST_SKIP() << "this system does not let the test mount a tmpfs: " << std::strerror(errno);
    }
    mounted_ = true;
    saveDir_ = mountPoint_ + "/";
    client_.Switches().DownloadConnections = GetParam();
    client_.Switches().ResumeDownloads = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    PartialOwnershipTest::TearDown();
  }
  bool Resize(const char* size) {
    return ::mount("tmpfs", mountPoint_.c_str(), "tmpfs", MS_REMOUNT,
                   (std::string("size=") + size).c_str()) == 0;
  }

  std::string mountPoint_;
  bool mounted_ = false;
};

// 9,000,000 bytes announced on 4 MiB: the row says so in words, before a byte is written, and
// nothing is left behind. With room, a disk that fills up during the transfer fails it with
// its partial file kept; once there is room again, the resume completes it byte-exact.
TEST_P(FullDiskTest, AnnouncedSizeBeyondTheFreeSpaceFailsAtOnceAndAFullDiskResumes) {
  Queue(kLarge);
  RunToEnd();
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(downloads_.At(0)->FailureText, "磁盘空间不足：需要 "_gbk + FormatSize(kLargeSize) +
                                               "，可用 "_gbk + FormatSize(4 * 1024 * 1024));
  EXPECT_FALSE(platform::FileExists(Partial("large.bin")));
  EXPECT_FALSE(platform::FileExists(Record("large.bin")));

  ASSERT_TRUE(Resize("12m"));
  devserver::Fault slow;
  slow.dripBytesPerSecond = 3000000;
  emulator_.SetFault("/d/", slow, devserver::Host::kDownload);
  ASSERT_TRUE(service_->StartDownloads());
  ASSERT_TRUE(testutil::WaitFor([&] {
    // Some bytes on disk: a part counts them in the record, a plain request in the file's size.
    PartialRecord record;
    if (!DecodePartialRecord(ReadBytes(Record("large.bin")), record) || record.Total == 0) {
      return false;
    }
    if (record.Parts.empty()) return platform::FileSize(Partial("large.bin")) > 0;
    return std::any_of(record.Parts.begin(), record.Parts.end(),
                       [](const FilePart& part) { return part.Done > 0; });
  }));
  // Filled by another program while the download runs.
  const std::string filler = saveDir_ + "filler";
  {
    std::FILE* file = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string block(64 * 1024, 'f');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
           std::fflush(file) == 0) {
    }
    std::fclose(file);
  }
  service_->WaitForRun();
  ASSERT_EQ(downloads_.Count(), 1);
  EXPECT_EQ(downloads_.At(0)->FailureText, ResultWriteError());
  EXPECT_TRUE(platform::FileExists(Partial("large.bin")));

  ASSERT_TRUE(platform::DeleteFile(filler));
  emulator_.ClearFaults();
  emulator_.ClearRequests();
  RunToEnd();
  ExpectCompletedAs(kLarge, "large.bin");
  // Continued where the file stopped, not fetched again from its start.
  for (const std::string& range : Ranges(kLarge)) EXPECT_NE(range, "bytes=0-");
}

INSTANTIATE_TEST_SUITE_P(Connections, FullDiskTest, ::testing::Values(1, 4),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace qitong::transfer

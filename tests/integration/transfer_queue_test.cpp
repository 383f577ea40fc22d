// QueueDiskFiles against the emulator's file information: the rows it adds, the save directory
// it picks, the ".ke" names, the duplicate test and the per-file messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_dir.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "platform/file_system.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/download_queue.h"
#include "transfer/item_list.h"
#include "transfer/saved_lists.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;
using testutil::RecordingUi;

// Runs QueueDiskFiles and QueueDiskFolders against a scripted disk and checks what they leave
// behind. The emulator serves the JSON from Fixture(), the client asks it, accepted files become
// rows in downloads_, and every question or failure reaches ui_, which answers from its scripted
// fields. GoogleTest builds a new fixture object for each test, so rows and recorded calls add up
// only within one test. Names and directories passed to the queue are code page 936 bytes, hence
// the conversions around dir_.
class QueueDiskFilesTest : public testutil::EmulatorTestBase {
 protected:
  // The first list holds the folders, the second the files outside them. "项/目" and ".." are names
  // that cannot be used as local folder names unchanged, and off.zip has a stored password whose
  // switch is off.
  std::string Fixture() override {
    return testutil::DemoAccountFixture(
        R"([{"id":"5100001","name":"资料","files":[]},)"
        R"({"id":"5100002","name":"项/目","files":[{"id":"48300010","name":"a.bin","size":2048}],)"
        R"("folders":[{"id":"5100003","name":"..","files":[{"id":"48300011","name":"b.bin","size":10}]}]}])",
        R"([{"id":"48300001","name":"报告.pdf.ke","size":10},)"
        R"({"id":"48300002","name":"notes.*.ke","size":10},)"
        R"({"id":"48300003","name":"archive.ke","size":10,"password":"xyz","password_on":true},)"
        R"({"id":"48300004","name":"off.zip","size":10,"password":"old","password_on":false}])");
  }

  void SetUp() override {
    EmulatorTestBase::SetUp();
    chosen_ = core::Utf8ToGbk(dir_ / "chosen/");
    ASSERT_TRUE(platform::EnsureDirectory(chosen_));
    ui_.chosenDirectory = chosen_;
  }

  // Sets row 0 as the selected one, because a default DiskSelection counts as having no row and
  // queues nothing. A test that starts from a folder must set selectedIsFolder itself.
  DiskSelection Selection(std::vector<DiskEntry> entries) {
    DiskSelection selection;
    selection.selectedDiskRow = 0;
    selection.entries = std::move(entries);
    return selection;
  }

  std::string LinkOf(const std::string& id) { return emulator_.ShareUrlOfFile(id); }

  DownloadList downloads_{DownloadListName()};
  RecordingUi ui_;
  std::string chosen_;
};

TEST_F(QueueDiskFilesTest, FilesAreQueuedWithTheirLinksPasswordsAndTheChosenDirectory) {
  auto selection = Selection({{false, "48300001", "报告.pdf.ke"_gbk},
                              {true, "5100001", "资料"_gbk},
                              {false, "48300003", "archive.ke"},
                              {false, "48300004", "off.zip"}});
  EXPECT_EQ(QueueDiskFiles(client_, selection, downloads_, ui_).Added, 3);
  ASSERT_EQ(downloads_.Count(), 3);
  // The size cell holds the waiting text because the selected entry carried no size. The ".ke"
  // ending stays, since this test does not turn on SmartKeExtension.
  EXPECT_EQ(DownloadCells(*downloads_.At(0)),
            (std::vector<std::string>{"1", "报告.pdf.ke"_gbk, "等待计算"_gbk, "等待下载"_gbk,
                                      LinkOf("48300001"), "", chosen_, ""}));
  EXPECT_EQ(testutil::CellOf(downloads_, 1, DownloadColumn::kPassword), "xyz");
  EXPECT_EQ(testutil::CellOf(downloads_, 2, DownloadColumn::kPassword),
            "");  // switch off: no password
  // Serials count rows, not selected entries: the folder in second place uses no number, so the
  // fourth entry gets 3.
  EXPECT_EQ(testutil::CellOf(downloads_, 2, DownloadColumn::kSerial), "3");
  // The empty folder adds no row, only its local folder.
  EXPECT_TRUE(platform::IsDirectory(chosen_ + "资料"_gbk));
  // Locked holds the mutex of ui_ while the lambda runs. The lambda may read the recorded fields,
  // but calling a ui_ method that locks too would deadlock, as the mutex is not recursive.
  ui_.Locked([&] {
    EXPECT_TRUE(ui_.refusals.empty());
    EXPECT_TRUE(ui_.fileFailures.empty());
  });

  // The same file again adds nothing, but the queueing was done (the window's sound plays).
  const QueueOutcome again =
      QueueDiskFiles(client_, Selection({{false, "48300003", "archive.ke"}}), downloads_, ui_);
  EXPECT_TRUE(again.Attempted);
  EXPECT_EQ(again.Added, 0);
  EXPECT_EQ(downloads_.Count(), 3);
}

TEST_F(QueueDiskFilesTest, SmartKeNamesDropTheUploadEndings) {
  // With the switch on, "报告.pdf.ke" becomes "报告.pdf" and "notes.*.ke" becomes "notes", while
  // "archive.ke", with no other ending before ".ke", keeps its name.
  client_.Switches().SmartKeExtension = true;
  QueueDiskFiles(client_,
                 Selection({{false, "48300001", "报告.pdf.ke"_gbk},
                            {false, "48300002", "notes.*.ke"},
                            {false, "48300003", "archive.ke"}}),
                 downloads_, ui_);
  ASSERT_EQ(downloads_.Count(), 3);
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kFileName), "报告.pdf"_gbk);
  EXPECT_EQ(testutil::CellOf(downloads_, 1, DownloadColumn::kFileName), "notes");
  EXPECT_EQ(testutil::CellOf(downloads_, 2, DownloadColumn::kFileName), "archive.ke");
}

TEST_F(QueueDiskFilesTest, TheFixedDirectoryFallsBackToTheDownloadFolder) {
  client_.Switches().UseFixedDownloadDir = true;
  // `fixed` is the setting before the call, `saved` the directory expected in the row, and `shown`
  // the setting afterwards. A rejected directory is therefore also replaced in the setting, not
  // just passed over for this download.
  struct Case {
    std::string fixed;
    std::string saved;
    std::string shown;
  };
  const std::string fallback = core::RunDir() + "download/";
  const std::string made = core::Utf8ToGbk(dir_ / "made/here");
  const Case cases[] = {
      {"", fallback, fallback},
      {made, made + "/", made},                     // created, "/" appended in the row
      {"/proc/forbidden/dir", fallback, fallback},  // cannot be created
      {"8", fallback, fallback},                    // relative: never under the working directory
      {"下载/甲"_gbk, fallback, fallback},
  };
  for (const Case& c : cases) {
    // Each case queues the same file, so the list is emptied first; otherwise row 0 would still be
    // the previous case's row with its directory.
    downloads_.Clear();
    ui_.SetFixedDownloadDir(c.fixed);
    QueueDiskFiles(client_, Selection({{false, "48300004", "off.zip"}}), downloads_, ui_);
    ASSERT_EQ(downloads_.Count(), 1) << c.fixed;
    EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kSaveDir), c.saved) << c.fixed;
    EXPECT_EQ(ui_.FixedDownloadDir(), c.shown) << c.fixed;
    EXPECT_TRUE(platform::IsDirectory(c.saved)) << c.fixed;
  }
  // A fixed directory settles the question even when it has to fall back, so the user is never
  // asked.
  ui_.Locked([&] { EXPECT_EQ(ui_.chooserCalls, 0); });
}

TEST_F(QueueDiskFilesTest, NothingIsQueuedWithoutARowACancelOrAnUnusableDirectory) {
  DiskSelection none;  // no right-clicked row
  EXPECT_FALSE(QueueDiskFiles(client_, none, downloads_, ui_).Attempted);

  ui_.chosenDirectory.reset();  // the user cancels the chooser
  EXPECT_FALSE(QueueDiskFiles(client_, Selection({{false, "48300004", "off.zip"}}), downloads_, ui_)
                   .Attempted);

  // This directory is not created beforehand, and a chosen one that is missing is refused, whereas
  // a missing fixed directory is made.
  const std::string notDir = core::Utf8ToGbk(dir_ / "nodir/");
  ui_.chosenDirectory = notDir;
  EXPECT_FALSE(QueueDiskFiles(client_, Selection({{false, "48300004", "off.zip"}}), downloads_, ui_)
                   .Attempted);

  EXPECT_EQ(downloads_.Count(), 0);
  ui_.Locked([&] {
    // Three calls were turned down but only one refusal is told: a missing row and a cancelled
    // chooser stay silent.
    ASSERT_EQ(ui_.refusals.size(), 1u);
    EXPECT_EQ(ui_.refusals[0].first, QueueRefusal::kUnusableDirectory);
    EXPECT_EQ(ui_.refusals[0].second, notDir);
  });
  EXPECT_TRUE(emulator_.RequestsTo("/doupload.php").empty());
}

// A selected folder gives its whole tree, each file in the local folder of its disk folder
// (names made safe); what is queued or lies complete already is not queued again.
TEST_F(QueueDiskFilesTest, ASelectedFolderQueuesItsTreeOnceIntoMirroredFolders) {
  DiskSelection selection =
      Selection({{true, "5100002", "项/目"_gbk}, {false, "48300004", "off.zip"}});
  // The folder is the selected row here, yet off.zip is queued along with it: two files from the
  // tree and one beside it make the three rows.
  selection.selectedIsFolder = true;
  QueueOutcome outcome = QueueDiskFiles(client_, selection, downloads_, ui_);
  EXPECT_TRUE(outcome.Attempted);
  EXPECT_EQ(outcome.Added, 3);
  ASSERT_EQ(downloads_.Count(), 3);
  // Only the part after the slash in "项/目" survives as the local name, so the disk name cannot add
  // a directory level of its own.
  const std::string top = chosen_ + "目/"_gbk;
  // Unlike a directly selected file, a file found in a tree has its size at once from the listing:
  // 2048 bytes are shown as "2.0 K".
  EXPECT_EQ(DownloadCells(*downloads_.At(0)),
            (std::vector<std::string>{"1", "a.bin", "2.0 K", "等待下载"_gbk, LinkOf("48300010"), "",
                                      top, ""}));
  // The folder named ".." gets a substitute name; used as it is, it would lead from `top` back up
  // to the chosen directory.
  EXPECT_EQ(testutil::CellOf(downloads_, 1, DownloadColumn::kSaveDir), top + "未知文件/"_gbk);
  EXPECT_EQ(testutil::CellOf(downloads_, 2, DownloadColumn::kSaveDir), chosen_);
  EXPECT_TRUE(platform::IsDirectory(top + "未知文件/"_gbk));
  ui_.Locked([&] {
    ASSERT_FALSE(ui_.treeProgress.empty());
    // The two folders are the selected one and the one nested in it. off.zip lies outside the tree
    // and is not among the two files checked.
    EXPECT_EQ(ui_.treeProgress.back().FoldersListed, 2);
    EXPECT_EQ(ui_.treeProgress.back().FilesChecked, 2);
  });

  // Queued already: no twin. Complete locally with the listed size: not queued at all.
  outcome = QueueDiskFolders(client_, {{true, "5100002", "项/目"_gbk}}, downloads_, ui_);
  EXPECT_EQ(outcome.Added, 0);
  EXPECT_EQ(outcome.AlreadyQueued, 2);
  // The rows are removed so that the file on disk, and not the duplicate test, decides about
  // a.bin.
  downloads_.Clear();
  // WriteBytes opens the path bytes as given, so the code page 936 folder is turned into UTF-8
  // first. The 2048 bytes match the listed size of a.bin; b.bin has no local copy and is the one
  // row added.
  ASSERT_TRUE(testutil::WriteBytes(core::GbkToUtf8(top) + "a.bin", std::string(2048, 'x')));
  outcome = QueueDiskFolders(client_, {{true, "5100002", "项/目"_gbk}}, downloads_, ui_);
  EXPECT_EQ(outcome.Added, 1);
  EXPECT_EQ(outcome.AlreadyLocal, 1);
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kFileName), "b.bin");

  // Cancelled after the first folder: nothing more is asked for or queued.
  downloads_.Clear();
  // treeProgress still holds the steps of the earlier calls and RecordingUi compares its total
  // size, so the step to cancel at is counted from there: after 6 recorded steps, 7 is the first
  // of the next call.
  ui_.cancelAtTreeStep = static_cast<int>(ui_.treeProgress.size()) + 1;
  // Drops the requests of the earlier runs, so the bodies checked below belong to the cancelled
  // run alone.
  emulator_.ClearRequests();
  outcome = QueueDiskFolders(client_, {{true, "5100002", "项/目"_gbk}}, downloads_, ui_);
  EXPECT_TRUE(outcome.Cancelled);
  EXPECT_EQ(downloads_.Count(), 0);
  for (const std::string& body : DiskBodies())
    EXPECT_EQ(body.find("task=22"), std::string::npos) << body;
}

TEST_F(QueueDiskFilesTest, TheFailedFilesOfATreeAreToldTogether) {
  // Stands in for the file information lookup and refuses every file, while the folder listing
  // still comes from the emulator.
  const FileInfoFunction refused = [](const std::string&) -> api::Result<api::FileDetails> {
    api::ServiceError error;
    error.Kind = api::ServiceErrorKind::kRefused;
    error.Message = "文件不存在。"_gbk;
    return error;
  };
  const QueueOutcome outcome =
      QueueDiskFolders(client_, {{true, "5100002", "项/目"_gbk}}, downloads_, ui_, refused);
  EXPECT_EQ(outcome.Added, 0);
  EXPECT_EQ(downloads_.Count(), 0);
  ui_.Locked([&] {
    // One element of value 2: a single FilesFailed call that carried both files, not one call per
    // file.
    EXPECT_EQ(ui_.filesFailedCalls, std::vector<std::size_t>{2});
    EXPECT_EQ(ui_.fileFailures,
              (std::vector<std::string>{"a.bin|文件不存在。"_gbk, "b.bin|文件不存在。"_gbk}));
  });
}

TEST_F(QueueDiskFilesTest, AFileThatFailsGetsItsMessageAndTheOthersAreQueued) {
  // The first id is not in the fixture, which makes the service refuse it. It comes first to show
  // that a failure does not stop the entries after it.
  auto selection = Selection({{false, "48399999", "gone.txt"}, {false, "48300004", "off.zip"}});
  EXPECT_EQ(QueueDiskFiles(client_, selection, downloads_, ui_).Added, 1);
  EXPECT_EQ(testutil::CellOf(downloads_, 0, DownloadColumn::kFileName), "off.zip");

  client_.SetCookie("PHPSESSID=expired");
  QueueDiskFiles(client_, Selection({{false, "48300001", "a.pdf"}}), downloads_, ui_);
  // The port was bound and closed again, so connecting fails and no service answer exists, in
  // contrast to the expired session above.
  UseAccountHost("127.0.0.1:" + std::to_string(testutil::FreeLoopbackPort()));  // nobody there
  QueueDiskFiles(client_, Selection({{false, "48300001", "b.pdf"}}), downloads_, ui_);

  EXPECT_EQ(downloads_.Count(), 1);
  ui_.Locked([&] {
    // Failures add up over the three calls, one from each, in call order.
    ASSERT_EQ(ui_.fileFailures.size(), 3u);
    EXPECT_EQ(ui_.fileFailures[0], "gone.txt|文件不存在。"_gbk);
    // "a.pdf|" is six characters long; only this prefix is compared, which leaves the wording of
    // the message open.
    EXPECT_EQ(ui_.fileFailures[1].substr(0, 6), "a.pdf|");
    EXPECT_NE(ui_.fileFailures[1], "a.pdf|no answer");  // refused: the session is gone
    EXPECT_EQ(ui_.fileFailures[2], "b.pdf|no answer");
  });
}

}  // namespace
}  // namespace qitong::transfer

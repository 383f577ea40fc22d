// The upload worker and the multipart request against the emulator's "/fileup.php": the body on
// the wire byte for byte, the adjusted names, refusals, the size limits and the cancel.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "devserver/emulator.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/item_list.h"
#include "transfer/file_times.h"
#include "transfer/local_paths.h"
#include "transfer/saved_lists.h"
#include "transfer/upload_form.h"
#include "transfer/upload_service.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;
using testutil::RecordingUi;

class UploadTest : public testutil::EmulatorTestBase {
 protected:
  std::string Fixture() override {
    return testutil::DemoAccountFixture(R"([{"id":"5100001","name":"资料","files":[]}])", "[]");
  }

  void SetUp() override {
    EmulatorTestBase::SetUp();
    service_ = std::make_unique<UploadService>(uploads_, ui_, client_);
  }
  void TearDown() override {
    service_.reset();
    EmulatorTestBase::TearDown();
  }

  // A local file (UTF-8 name in the scratch directory) with the given bytes; its code-936 path.
  std::string MakeFile(const std::string& utf8Name, const std::string& bytes) {
    const std::string path = dir_ / utf8Name;
    EXPECT_TRUE(testutil::WriteBytes(path, bytes));
    return core::Utf8ToGbk(path);
  }

  void UploadAll() {
    ASSERT_TRUE(service_->StartUpload());
    service_->WaitForUpload();
    EXPECT_FALSE(service_->Uploading());
  }

  std::string State(int row) {
    const std::optional<UploadItem> item = uploads_.At(row);
    return item ? UploadStateText(*item) : std::string();
  }
  // Sets the item at `row` waiting again.
  void Rewait(int row) {
    uploads_.Update(uploads_.At(row)->Id, [](UploadItem& item) { item.State = ItemState::kWaiting; });
  }
  // What the service made of each item sent (told on the worker thread; read after it ended).
  std::vector<std::pair<std::string, api::Result<api::Done>>> Results() {
    return ui_.Locked([&] { return ui_.answers; });
  }

  // The parts of the one upload the emulator received, once it was accepted with the eight
  // parts of every upload in their order.
  void TheOneUploadsParts(std::vector<devserver::FormPart>& parts) {
    const auto received = emulator_.Uploads();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0].accepted) << received[0].answer;
    std::vector<std::string> names;
    for (const auto& part : received[0].parts) names.push_back(part.name);
    ASSERT_EQ(names, (std::vector<std::string>{"task", "folder_id", "id", "name", "type",
                                               "lastModifiedDate", "size", "upload_file"}));
    parts = received[0].parts;
  }

  UploadList uploads_{UploadListName()};
  RecordingUi ui_;
  std::unique_ptr<UploadService> service_;
};

TEST_F(UploadTest, TheBodyOnTheWireIsTheFilledTemplateAndTheFileBytes) {
  const std::string content = testutil::PatternBytes(70000, 5);
  const std::string path = MakeFile("报告 2019.epub", content);
  std::tm local{};
  local.tm_year = 2019 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 9;
  local.tm_min = 7;
  local.tm_sec = 3;
  local.tm_isdst = -1;
  std::time_t when = std::mktime(&local);
  struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(core::GbkToUtf8(path).c_str(), times), 0);

  ASSERT_EQ(service_->AddUploadFiles(path, "5100001"), 1);
  const UploadItem added = *uploads_.At(0);
  EXPECT_EQ(added.Serial, 1);
  EXPECT_EQ(added.FileName, "报告 2019.epub"_gbk);
  EXPECT_EQ(added.SizeBytes, 70000);
  EXPECT_EQ(UploadStateText(added), "等待上传"_gbk);
  EXPECT_EQ(added.Directory, core::Utf8ToGbk(dir_.Path() + "/"));
  EXPECT_EQ(added.FolderId, "5100001");
  UploadAll();

  const auto requests = emulator_.RequestsTo("/fileup.php", devserver::Host::kAccount);
  ASSERT_EQ(requests.size(), 1u);
  const devserver::RecordedRequest& request = requests[0];
  const std::string date = "Tue Mar 05 2019 09:07:03 GMT+0800 (中国标准时间)"_gbk;
  const UploadForm form = BuildUploadForm("报告 2019.epub"_gbk, "5100001", 70000, date);
  EXPECT_EQ(request.body, form.head + content + form.tail);
  EXPECT_EQ(request.Header("Content-Type"),
            "multipart/form-data; boundary=----WebKitFormBoundaryeGCDJwoQEiqYHenN");
  EXPECT_EQ(request.Header("User-Agent"),
            "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/69.0.3497.100 Safari/537.36");
  EXPECT_EQ(request.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(request.Header("Content-Length"), std::to_string(request.body.size()));
  EXPECT_NE(request.Header("Cookie").value_or("").find("PHPSESSID="), std::string::npos);

  // The emulator's form parser reads it back part by part.
  std::vector<devserver::FormPart> parts;
  ASSERT_NO_FATAL_FAILURE(TheOneUploadsParts(parts));
  EXPECT_EQ(parts[3].data, "报告 2019.epub");  // UTF-8
  EXPECT_EQ(parts[4].data, "application/epub zip");
  EXPECT_EQ(parts[5].data, date);  // "中国标准时间" in code page 936
  EXPECT_EQ(parts[6].data, std::to_string(parts[7].data.size()));
  EXPECT_EQ(parts[7].fileName, "报告 2019.epub");
  EXPECT_EQ(parts[7].contentType, "application/epub+zip");
  EXPECT_EQ(parts[7].data, content);

  auto stored = emulator_.FindFileByName("报告 2019.epub");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->folderId, "5100001");
  EXPECT_EQ(emulator_.FileContent(stored->id), content);
  EXPECT_EQ(State(0), "上传成功"_gbk);
  // The result of the row names the stored file.
  const auto results = Results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, path);
  ASSERT_TRUE(results[0].second);
  EXPECT_EQ(results[0].second->NewId, stored->id);
  EXPECT_EQ(results[0].second->Message, "上传成功"_gbk);
  ui_.Locked([&] {
    EXPECT_EQ(ui_.runStates, (std::vector<RunState>{RunState::kRunning, RunState::kFinished}));
    EXPECT_EQ(ui_.shownUploadRows, (std::vector<int>{0}));
  });
}

TEST_F(UploadTest, ProgressIsToldWhileTheFileGoesOutAndOnceMoreWhenItIsAllOut) {
  // A clock a second further at every reading: each piece handed to the connection is told.
  std::atomic<std::int64_t> now{0};
  service_->SetTick([&now] { return now += 1000; });
  ASSERT_EQ(
      service_->AddUploadFiles(MakeFile("big.bin", testutil::PatternBytes(600000, 9)), "5100001"),
      1);
  const std::uint64_t id = uploads_.At(0)->Id;
  UploadAll();
  ASSERT_EQ(State(0), "上传成功"_gbk);

  const std::vector<UploadProgress> told = ui_.Locked([&] { return ui_.uploadProgress; });
  ASSERT_GE(told.size(), 2u);
  std::int64_t before = 0;
  for (std::size_t i = 0; i < told.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(told[i].ItemId, id);
    EXPECT_EQ(told[i].FileName, "big.bin");
    EXPECT_EQ(told[i].Total, 600000);
    EXPECT_GT(told[i].Sent, before);
    EXPECT_GT(told[i].Speed, 0);
    EXPECT_EQ(told[i].Final, i + 1 == told.size());
    before = told[i].Sent;
  }
  EXPECT_EQ(told.back().Sent, 600000);
  // The settled item keeps no speed.
  EXPECT_EQ(uploads_.At(0)->Speed, 0);
}

TEST_F(UploadTest, AQuoteInTheFileNameStaysInsideTheFilenameParameter) {
  const std::string path = MakeFile("a\"; name=\"folder_id.txt", "quoted");
  ASSERT_EQ(service_->AddUploadFiles(path, "5100001"), 1);
  UploadAll();

  // The emulator's form parser sees the eight parts of every upload, the file under its
  // escaped name, in the folder the row names.
  std::vector<devserver::FormPart> parts;
  ASSERT_NO_FATAL_FAILURE(TheOneUploadsParts(parts));
  EXPECT_EQ(parts[1].data, "5100001");
  EXPECT_EQ(parts[3].data, "a\"; name=\"folder_id.txt");
  EXPECT_EQ(parts[7].fileName, "a%22; name=%22folder_id.txt");
  EXPECT_EQ(parts[7].data, "quoted");
  const auto stored = emulator_.FindFileByName("a%22; name=%22folder_id.txt");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->folderId, "5100001");
  EXPECT_EQ(State(0), "上传成功"_gbk);
}

TEST_F(UploadTest, NamesGetTheirEndingsAndEachRowGoesToItsOwnFolder) {
  const std::string readme = MakeFile("readme", "plain text");
  const std::string photo = MakeFile("photo.heic", "heic bytes");
  const std::string vanished = MakeFile("gone.txt", "soon gone");
  EXPECT_EQ(service_->AddUploadFiles(readme + "\r\n" + photo, "5100001"), 2);
  EXPECT_EQ(service_->AddUploadFiles(vanished, "-1"), 1);
  std::filesystem::remove(core::GbkToUtf8(vanished));
  UploadAll();

  auto first = emulator_.FindFileByName("readme.*.ke");
  auto second = emulator_.FindFileByName("photo.heic.ke");
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(first->folderId, "5100001");
  EXPECT_EQ(emulator_.FileContent(second->id), "heic bytes");
  EXPECT_EQ(State(0), "上传成功"_gbk);
  EXPECT_EQ(State(1), "上传成功"_gbk);
  EXPECT_EQ(State(2), "文件尺寸超出范围(-1)"_gbk);
  EXPECT_EQ(uploads_.At(0)->FileName, "readme");  // shown as on disk
}

TEST_F(UploadTest, RefusalsShowTheServicesMessageAndFailuresSayUnknown) {
  const std::string a = MakeFile("a.txt", "aaa");
  const std::string b = MakeFile("b.txt", "bbb");
  const std::string c = MakeFile("c.txt", "ccc");
  service_->AddUploadFiles(a, "999999");  // no such folder
  service_->AddUploadFiles(b, "-1");
  service_->AddUploadFiles(c, "-1");
  UploadAll();
  EXPECT_EQ(State(0), "文件夹不存在。"_gbk);
  EXPECT_EQ(State(1), "上传成功"_gbk);

  // A broken server (an error page, no JSON) for the next request: the row says so and the
  // worker goes on with the next one.
  devserver::Fault broken;
  broken.status = 500;
  broken.remaining = 1;
  emulator_.SetFault("/fileup.php", broken, devserver::Host::kAccount);
  Rewait(1);
  Rewait(2);
  UploadAll();
  EXPECT_EQ(State(1), UploadUnknownText());
  EXPECT_EQ(State(2), "上传成功"_gbk);

  client_.SetCookie("PHPSESSID=expired");
  Rewait(2);
  UploadAll();
  EXPECT_EQ(State(2), "登录超时，请重新登录。"_gbk);

  // What each row's answer was read as: a refusal, an acceptance, or no answer of the service.
  std::vector<std::string> outcomes;
  for (const auto& [path, result] : Results()) {
    outcomes.push_back(core::GbkToUtf8(FileNameOfPath(path, true)) + " " +
                       (result ? "ok"
                        : result.Error().Refused()
                            ? "refused " + core::GbkToUtf8(result.Error().Message)
                            : "unknown"));
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"a.txt refused 文件夹不存在。", "b.txt ok",
                                                "c.txt ok", "b.txt unknown", "c.txt ok",
                                                "c.txt refused 登录超时，请重新登录。"}));
}

TEST_F(UploadTest, OnlyFilesOfOneByteTo100MegabytesAreAdmitted) {
  const std::string exact = MakeFile("exact.bin", "");
  const std::string over = MakeFile("over.bin", "");
  ASSERT_EQ(truncate(core::GbkToUtf8(exact).c_str(), 104857600), 0);  // sparse
  ASSERT_EQ(truncate(core::GbkToUtf8(over).c_str(), 104857601), 0);
  const std::string empty = MakeFile("empty.txt", "");
  const std::string folder = core::Utf8ToGbk(dir_ / "folder.txt");
  std::filesystem::create_directory(dir_ / "folder.txt");
  std::vector<RefusedUpload> refused;
  EXPECT_EQ(service_->AddUploadFiles(
                exact + "\r\n" + over + "\r\n" + empty + "\r\n" + folder + "\r\n/no/such.txt", "-1",
                &refused),
            1);
  ASSERT_EQ(uploads_.Count(), 1);
  // The others are named with the reason, in the order given.
  std::vector<std::string> named;
  for (const RefusedUpload& file : refused) named.push_back(file.Path + " " + file.Reason);
  EXPECT_EQ(named, (std::vector<std::string>{over + " 超过100MB"_gbk, empty + " 空文件"_gbk,
                                             folder + " 不是普通文件"_gbk,
                                             "/no/such.txt 文件不存在"_gbk}));
  EXPECT_EQ(uploads_.At(0)->FileName, "exact.bin");
  EXPECT_EQ(uploads_.At(0)->SizeBytes, 104857600);

  // A file that grew beyond the limit after it was added is refused by the worker.
  ASSERT_EQ(truncate(core::GbkToUtf8(exact).c_str(), 104857601), 0);
  UploadAll();
  EXPECT_EQ(State(0), "文件尺寸超出范围(104857601)"_gbk);
  EXPECT_TRUE(emulator_.RequestsTo("/fileup.php").empty());
}

TEST_F(UploadTest, ACancelAbortsTheRequestInFlightAndKeepsTheRestWaiting) {
  const std::string a = MakeFile("a.txt", "aaa");
  const std::string b = MakeFile("b.txt", "bbb");
  service_->AddUploadFiles(a + "\r\n" + b, "-1");
  devserver::Fault slow;
  slow.delayMs = 60000;  // the answer never comes in time
  emulator_.SetFault("/fileup.php", slow, devserver::Host::kAccount);
  ASSERT_TRUE(service_->StartUpload());
  ASSERT_TRUE(emulator_.WaitForRequests(1, 20000));
  EXPECT_FALSE(service_->StartUpload());  // "开始上传" while uploading does nothing

  service_->CancelUpload();
  EXPECT_FALSE(service_->Uploading());
  EXPECT_EQ(State(0), UploadCancelledText());
  EXPECT_EQ(State(1), UploadWaitingText());
  EXPECT_EQ(uploads_.At(0)->State, ItemState::kStopped);
  ui_.Locked([&] {
    // No refresh of the disk list and no button to enable: the window is closing.
    EXPECT_EQ(ui_.runStates, (std::vector<RunState>{RunState::kRunning, RunState::kStopped}));
  });
}

}  // namespace
}  // namespace qitong::transfer

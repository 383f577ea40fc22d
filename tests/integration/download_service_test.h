// The set-up of the tests of the download worker: the emulator with its demo account, a save
// folder, the two lists, the recorded events and the service over them.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "tests/integration/api_test_support.h"
#include "tests/integration/transfer_test_support.h"
#include "transfer/download_service.h"

namespace qitong::testutil {

class DownloadServiceTest : public EmulatorTestBase {
 protected:
  void SetUp() override {
    EmulatorTestBase::SetUp();
    saveDir_ = dir_ / "dl/";
    ASSERT_TRUE(platform::EnsureDirectory(saveDir_));
    service_ = std::make_unique<transfer::DownloadService>(downloads_, completed_, ui_,
                                                           client_.Switches());
    // One attempt per run: these tests look at what a single failure leaves (the retries of a
    // transient failure have tests of their own).
    service_->SetRetryPolicy({0, 0});
  }
  void TearDown() override {
    service_.reset();
    EmulatorTestBase::TearDown();
  }

  // Starts a run and waits for its end.
  void RunToEnd() {
    ASSERT_TRUE(service_->StartDownloads());
    service_->WaitForRun();
    EXPECT_FALSE(service_->Transferring());
  }

  transfer::DownloadList downloads_{transfer::DownloadListName()};
  transfer::DownloadList completed_{transfer::CompletedListName()};
  RecordingUi ui_;
  std::unique_ptr<transfer::DownloadService> service_;
  std::string saveDir_;  // ends with "/"
};

}  // namespace qitong::testutil

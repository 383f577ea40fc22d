// The outcome of a transfer: which results are failures of which kind, which of them are worth
// trying again, and the words the user reads for them.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "transfer/download_to_file.h"
#include "transfer/transfer_outcome.h"

namespace qitong::transfer {
namespace {

using core::literals::operator""_gbk;

TEST(TransferOutcomeTest, ResultsAreKindsAndOnlyPassingFailuresAreRetried) {
  struct Case {
    std::string result;
    bool whole;
    TransferOutcome::Kind kind;
    FailureKind failure;
    bool transient;
    std::string words;  // the start of UserText
  };
  using K = TransferOutcome::Kind;
  const Case cases[] = {
      {"ok", true, K::kDone, FailureKind::kNone, false, ""},
      {"ok", false, K::kStopped, FailureKind::kNone, false, ""},
      {ResultCannotOpenUrl(), false, K::kFailed, FailureKind::kNoAnswer, true,
       "服务器没有响应（不能打开该URL!）"_gbk},
      {ResultReadError(), false, K::kFailed, FailureKind::kDropped, true, "连接中断"_gbk},
      {ResultHttpStatus(503), false, K::kFailed, FailureKind::kServerError, true,
       "服务器出错"_gbk},
      {ResultHttpStatus(500), false, K::kFailed, FailureKind::kServerError, true,
       "服务器出错"_gbk},
      {ResultHttpStatus(404), false, K::kFailed, FailureKind::kGone, false, "文件已不存在"_gbk},
      {ResultHttpStatus(410), false, K::kFailed, FailureKind::kGone, false, "文件已不存在"_gbk},
      {ResultHttpStatus(403), false, K::kFailed, FailureKind::kRefused, false,
       "服务器拒绝下载"_gbk},
      {ResultWriteError(), false, K::kFailed, FailureKind::kLocalFile, false,
       "本地文件不能写入"_gbk},
      {ResultCannotOpenFile(), false, K::kFailed, FailureKind::kLocalFile, false,
       "本地文件不能写入"_gbk},
      {ResultBadRange(), false, K::kFailed, FailureKind::kBadRange, false, "续传位置不符"_gbk},
      // A text of no known kind is never taken for success, nor retried; it is shown as it is.
      {"别的错误"_gbk, false, K::kFailed, FailureKind::kSetUp, false, "别的错误"_gbk},
      {"", true, K::kFailed, FailureKind::kSetUp, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::GbkToUtf8(c.result));
    const TransferOutcome outcome = OutcomeOfDownloadResult(c.result, c.whole);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.Transient(), c.transient);
    EXPECT_EQ(outcome.UserText().rfind(c.words, 0), 0u) << core::GbkToUtf8(outcome.UserText());
    if (outcome.Failed()) EXPECT_EQ(outcome.resultText, c.result);
  }
}

}  // namespace
}  // namespace qitong::transfer

// TransferOutcome: the kinds of the transfers' result texts and the words shown for them.
#include "transfer/transfer_outcome.h"

#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "transfer/download_to_file.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

// The status of a ResultHttpStatus text; 0 when `result` is none.
int StatusOfResult(const std::string& result) {
  const std::string prefix = "服务器返回错误("_gbk;  // as ResultHttpStatus begins
  // A result shorter than the prefix compares unequal as well, so the pointer below stays inside
  // the text.
  if (result.compare(0, prefix.size(), prefix) != 0) return 0;
  // atoi stops at the first character that is no digit, and gives 0 when no number follows, which
  // the caller takes as no status.
  return std::atoi(result.c_str() + prefix.size());
}

}  // namespace

bool TransferOutcome::Transient() const {
  return kind == Kind::kFailed &&
         (failure == FailureKind::kNoAnswer || failure == FailureKind::kDropped ||
          failure == FailureKind::kServerError);
}

std::string TransferOutcome::UserText() const {
  if (kind != Kind::kFailed) return {};
  std::string reason;
  switch (failure) {
    case FailureKind::kNoAnswer:
      reason = "服务器没有响应"_gbk;
      break;
    case FailureKind::kDropped:
      reason = "连接中断"_gbk;
      break;
    case FailureKind::kServerError:
      reason = "服务器出错"_gbk;
      break;
    case FailureKind::kGone:
      reason = "文件已不存在"_gbk;
      break;
    case FailureKind::kRefused:
      reason = "服务器拒绝下载"_gbk;
      break;
    case FailureKind::kBadRange:
      reason = "续传位置不符"_gbk;
      break;
    case FailureKind::kLocalFile:
      reason = "本地文件不能写入"_gbk;
      break;
    // These leave `reason` empty, so the result text is shown alone, without brackets.
    case FailureKind::kSetUp:
    case FailureKind::kNone:
      break;
  }
  if (reason.empty()) return resultText;
  return reason + "（"_gbk + resultText + "）"_gbk;
}

TransferOutcome OutcomeOfDownloadResult(const std::string& result, bool whole) {
  TransferOutcome outcome;
  // "ok" says only that no error occurred; `whole` tells a complete file from a stopped one. No
  // result text is kept for either.
  if (result == "ok") {
    outcome.kind = whole ? TransferOutcome::Kind::kDone : TransferOutcome::Kind::kStopped;
    return outcome;
  }
  outcome.kind = TransferOutcome::Kind::kFailed;
  outcome.resultText = result;
  // The texts are matched in full, so a transfer must return exactly what these functions give; a
  // text that differs ends as kSetUp.
  if (result == ResultCannotOpenUrl()) {
    outcome.failure = FailureKind::kNoAnswer;
  } else if (result == ResultReadError()) {
    outcome.failure = FailureKind::kDropped;
  } else if (result == ResultCannotOpenFile() || result == ResultWriteError()) {
    outcome.failure = FailureKind::kLocalFile;
  } else if (result == ResultBadRange()) {
    outcome.failure = FailureKind::kBadRange;
  } else if (result == ResultInternetError()) {
    outcome.failure = FailureKind::kSetUp;
  } else if (const int status = StatusOfResult(result); status > 0) {
    outcome.httpStatus = status;
    // For example 503 is kServerError and may be retried, 410 is kGone, and 403 or 302 is
    // kRefused.
    if (status >= 500) {
      outcome.failure = FailureKind::kServerError;
    } else if (status == 404 || status == 410) {
      outcome.failure = FailureKind::kGone;
    } else {
      outcome.failure = FailureKind::kRefused;
    }
  } else {
    outcome.failure = FailureKind::kSetUp;  // a text of no known kind: shown as it stands
  }
  return outcome;
}

// With the defaults, retries 1, 2 and 3 wait 2,000, 4,000 and 8,000 ms. `attempts` is not looked
// at here; the caller has to count.
int RetryPolicy::PauseMs(int retry) const {
  int pause = firstPauseMs;
  // Doubling ends once the pause reaches 16,777,216 ms, so a high retry number can't overflow the
  // int: from 2,000 ms it stays at 32,768,000.
  for (int i = 1; i < retry && pause < (1 << 24); ++i) pause *= 2;
  return pause;
}

}  // namespace qitong::transfer

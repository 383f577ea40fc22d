// TransferOutcome: how one transfer ended, as a kind the caller decides by and the words the
// user reads, instead of a result text every caller compares.
#pragma once

#include <string>

namespace qitong::transfer {

// Why a transfer failed, as far as the transport can tell.
enum class FailureKind {
  kNone,         // it did not fail
  kNoAnswer,     // no answer: bad address, refused, TLS, time-out before the answer
  kDropped,      // the connection failed, stalled or ended short of the announced length
  kServerError,  // the server answered with a status of 500 or above
  kGone,         // the server says the file is not there (404, 410)
  kRefused,      // any other answer that carries no file (4xx, 1xx, 3xx without a location)
  kBadRange,     // a resumed answer that starts elsewhere than asked
  kLocalFile,    // the local file cannot be opened or written
  kSetUp,        // the transport could not be set up
};

struct TransferOutcome {
  enum class Kind { kDone, kStopped, kFailed };
  Kind kind = Kind::kDone;
  FailureKind failure = FailureKind::kNone;
  int httpStatus = 0;      // kServerError, kGone, kRefused: the status the server sent
  std::string resultText;  // kFailed: the transfer's own result text (code page 936)

  bool Done() const { return kind == Kind::kDone; }
  bool Stopped() const { return kind == Kind::kStopped; }
  bool Failed() const { return kind == Kind::kFailed; }
  // A failure that may pass by itself: no answer, a dropped connection, a server error. Trying
  // again (resuming) is worth it; a missing file or a full disk stays as it is.
  bool Transient() const;
  // What the user reads for a failure (code page 936): the reason in plain words, then the
  // transfer's own result text in brackets ("服务器没有响应（不能打开该URL!）"); empty unless
  // failed.
  std::string UserText() const;
};

// The outcome of a DownloadToFile or DownloadInParts result: `result` "ok" is done when the file
// is `whole`, stopped otherwise; every other result text is a failure of the kind it names. Pure.
TransferOutcome OutcomeOfDownloadResult(const std::string& result, bool whole);

// The pauses before the retries of a transient failure: `attempts` retries at most, the first
// after `firstPauseMs`, each next one twice as long.
struct RetryPolicy {
  int attempts = 3;
  int firstPauseMs = 2000;
  // The pause before retry number `retry` (1-based).
  int PauseMs(int retry) const;
};

}  // namespace qitong::transfer

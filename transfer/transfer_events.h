// What the transfer services tell their front ends while they work: typed events, with no
// wording and no notion of windows, bars or tabs. The GUI and the command line each decide what
// to show for them.
#pragma once

#include <cstdint>
#include <string>

#include "api/disk_types.h"
#include "api/service_result.h"
#include "transfer/transfer_item.h"

namespace qitong::transfer {

// The life of a run of a worker.
enum class RunState {
  kRunning,   // a run has started
  kStopping,  // a stop was asked; the run is ending
  kFinished,  // the run ended on its own (every item was tried)
  kStopped,   // the run ended after a stop
};

// One progress refresh of the running download (at most one a second, and a last one when the
// file is complete).
struct ProgressSnapshot {
  std::uint64_t ItemId = 0;
  std::string FileName;
  std::int64_t Total = 0;     // 0 when the server announced no length
  std::int64_t Received = 0;  // bytes on disk
  std::int64_t Speed = 0;     // average bytes per second of this transfer
  bool Final = false;         // the last refresh of a finished file
  // The run's figures with this refresh: the sums over every file being transferred now (this
  // one included unless Final) and how many those are.
  std::int64_t RunTotal = 0;
  std::int64_t RunReceived = 0;
  std::int64_t RunSpeed = 0;
  int RunningTasks = 0;
};

// One progress refresh of the file being uploaded (at most one a second, and a last one when its
// bytes have all been handed to the connection).
struct UploadProgress {
  std::uint64_t ItemId = 0;
  std::string FileName;
  std::int64_t Total = 0;  // the file's length in bytes
  std::int64_t Sent = 0;   // bytes of the file handed to the connection so far
  std::int64_t Speed = 0;  // average bytes per second of this file
  bool Final = false;      // every byte of the file is out; the service's answer is awaited
};

// The download service's events. Thread rules: called on the service's worker thread (the run
// states also on the thread that starts or stops a run), one at a time, in the order things
// happen. An implementation must not call back into the service; it may block (the worker waits,
// as for a message box), and must be thread-safe. Every event has a do-nothing default.
class DownloadEvents {
 public:
  virtual ~DownloadEvents() = default;
  virtual void RunStateChanged(RunState state);
  // The transfer of `item` begins (its link has been resolved).
  virtual void ItemStarted(const DownloadItem& item);
  virtual void Progress(const ProgressSnapshot& progress);
  // The item is complete and has moved to the completed list.
  virtual void ItemFinished(const DownloadItem& item);
  // The transfer failed; the item stays with its FailureText and its partial file.
  virtual void ItemFailed(const DownloadItem& item);
  // The item's share link gave no address. The item stays in the list, failed, its FailureText
  // saying so (LinkDeadText); it is told here instead of ItemFailed. `reason` is the resolver's
  // text (may be empty).
  virtual void LinkDead(const DownloadItem& item, const std::string& reason);
};

// The upload service's events, on its worker thread (the run states also on the thread that
// starts it); the same rules as DownloadEvents.
class UploadEvents {
 public:
  virtual ~UploadEvents() = default;
  // kRunning when StartUpload starts the worker; kFinished when every waiting item has been
  // sent; kStopped after CancelUpload.
  virtual void RunStateChanged(RunState state);
  // The upload of the item at `index` of the list begins.
  virtual void ItemStarted(int index, const UploadItem& item);
  // How far the file being sent is; the item shows the same figures (SentBytes, Speed).
  virtual void ItemProgress(const UploadProgress& progress);
  // The service's answer to an item that was sent, after the item shows it (a refusal included;
  // a failure without answer too).
  virtual void ItemAnswered(const UploadItem& item, const api::Result<api::Done>& result);
};

}  // namespace qitong::transfer

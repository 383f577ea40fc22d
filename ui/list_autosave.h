// ListAutoSave: saves the download list and the completed list soon after rows come or go, so
// that a crash or a killed process keeps the queue.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>

#include "transfer/item_list.h"

namespace qitong::ui {

// Watches both lists and, within DelayMs() of the first change that adds, removes, moves or
// replaces rows, saves both with transfer::SaveTransferLists (the order that keeps a finished row
// in at least one saved list). Changes of single cells (progress, speed, a row's status text) start
// no save: a stopped or failed row's last texts go with the next save that rows moving start, or
// with the save at exit. Changes made while a save waits are part of that save; the wait is not
// restarted by them, so a steady stream of changes (a long queueing) still saves every DelayMs().
//
// Threads: create, use and destroy on the GUI thread; the lists may be changed on any thread
// (the worker's changes are noted under the list's lock and the save is brought to this thread).
// The saves run on the GUI thread. Both lists must outlive this object.
class ListAutoSave : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultDelayMs = 750;

  ListAutoSave(transfer::DownloadList& downloads, transfer::DownloadList& completed,
               QObject* parent = nullptr);
  // Stops watching; a save still waiting is dropped (the owner saves at exit itself).
  ~ListAutoSave() override;

  // Watches the lists from now on (changes made before are not saved by this object). Calling it
  // again does nothing.
  void Start();
  // Stops watching and drops a save still waiting.
  void Stop();
  bool Watching() const { return watching_; }

  // Saves both lists now (a waiting save is dropped: this one holds its changes). False when a
  // write failed.
  bool SaveNow();

  // True from a change of rows until the save that holds it has run (the change's notice may
  // still be queued for this thread: handle pending events first).
  bool SavePending() const { return timer_.isActive(); }
  // Saves made since creation (by the timer or SaveNow).
  int SaveCount() const { return saveCount_; }

  int DelayMs() const { return timer_.interval(); }
  void SetDelayMs(int delayMs) { timer_.setInterval(delayMs); }

 signals:
  // A save has run; `ok` false when a write failed.
  void Saved(bool ok);

 private:
  // Seen under a list's lock on the changing thread: only notes the change.
  class Watcher : public transfer::ItemListObserver<transfer::DownloadItem> {
   public:
    explicit Watcher(ListAutoSave& owner) : owner_(owner) {}
    void ItemInserted(int, const transfer::DownloadItem&) override { owner_.NoteRowsChanged(); }
    void ItemRemoved(int, std::uint64_t) override { owner_.NoteRowsChanged(); }
    void ItemChanged(int, const transfer::DownloadItem&) override {}
    void ItemsReset(const std::vector<transfer::DownloadItem>&) override {
      owner_.NoteRowsChanged();
    }

   private:
    ListAutoSave& owner_;
  };

  // Any thread, list lock held: posts one notice to the GUI thread per batch of changes.
  void NoteRowsChanged();
  // GUI thread: starts the wait unless one runs.
  void ScheduleSave();
  void SaveOnTimer();

  transfer::DownloadList& downloads_;
  transfer::DownloadList& completed_;
  Watcher watcher_;
  QTimer timer_;
  // Set by a change and cleared when the save that holds it starts copying the lists; while set,
  // later changes post no further notices.
  std::atomic<bool> changed_{false};
  bool watching_ = false;
  int saveCount_ = 0;
};

}  // namespace qitong::ui

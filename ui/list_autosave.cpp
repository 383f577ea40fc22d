// ListAutoSave: coalesced saves of both download lists on the GUI thread after rows change.
#include "ui/list_autosave.h"

#include "transfer/saved_lists.h"

namespace qitong::ui {

ListAutoSave::ListAutoSave(transfer::DownloadList& downloads, transfer::DownloadList& completed,
                           QObject* parent)
    : QObject(parent), downloads_(downloads), completed_(completed), watcher_(*this) {
  timer_.setSingleShot(true);
  timer_.setInterval(kDefaultDelayMs);
  connect(&timer_, &QTimer::timeout, this, &ListAutoSave::SaveOnTimer);
}

ListAutoSave::~ListAutoSave() { Stop(); }

void ListAutoSave::Start() {
  if (watching_) return;
  watching_ = true;
  changed_.store(false);
  downloads_.AddObserver(&watcher_);
  completed_.AddObserver(&watcher_);
}

void ListAutoSave::Stop() {
  if (!watching_) return;
  // After these calls no thread reports to the watcher any more (they take the lists' locks).
  downloads_.RemoveObserver(&watcher_);
  completed_.RemoveObserver(&watcher_);
  watching_ = false;
  timer_.stop();
  changed_.store(false);
}

void ListAutoSave::NoteRowsChanged() {
  if (changed_.exchange(true)) return;
  // Posting an event is all that is done under the list's lock. The notice is dropped if this
  // object is gone before it is handled.
  QMetaObject::invokeMethod(this, &ListAutoSave::ScheduleSave, Qt::QueuedConnection);
}

void ListAutoSave::ScheduleSave() {
  if (watching_ && !timer_.isActive()) timer_.start();
}

void ListAutoSave::SaveOnTimer() { SaveNow(); }

bool ListAutoSave::SaveNow() {
  timer_.stop();
  // Cleared before the lists are copied: a change after this point posts a new notice and gets
  // a save of its own; one before it is in the copies.
  changed_.store(false);
  const bool ok = transfer::SaveTransferLists(downloads_, completed_);
  ++saveCount_;
  emit Saved(ok);
  return ok;
}

}  // namespace qitong::ui

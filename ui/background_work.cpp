// The background pool of the handlers' requests, busy marking and the input blocker.
#include "ui/background_work.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace qitong::ui {

namespace {

// Dynamic property that holds the count on the window itself. A window that never had it reads as
// 0, so no setup is needed.
constexpr const char* kBusyProperty = "qitongBusyCount";

}  // namespace

QThreadPool& BackgroundPool() {
  // Created once and never deleted, so no pool destructor runs at program exit; waiting for the
  // work is left to FinishBackgroundWork.
  static QThreadPool* pool = [] {
    auto* created = new QThreadPool();
    created->setMaxThreadCount(4);
    // Threads are kept a while so that a burst of requests reuses them.
    created->setExpiryTimeout(30000);
    return created;
  }();
  return *pool;
}

bool FinishBackgroundWork(int timeoutMs) {
  const bool done = BackgroundPool().waitForDone(timeoutMs);
  // What the finished work posted is handled now, while its receivers may still exist.
  QCoreApplication::sendPostedEvents(nullptr, 0);
  return done;
}

// The call is queued to the application object and so runs on its thread. The guard is tested
// there, at delivery, because the context may be destroyed between posting and running. Without an
// application object the call is dropped.
void GuiPoster::Post(std::function<void()> call) const {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(
      app,
      [guard = guard_, call = std::move(call)] {
        if (guard) call();
      },
      Qt::QueuedConnection);
}

// Counts overlapping operations: two begins give 2, the first end leaves 1 and the busy cursor,
// the second reaches 0 and removes it.
void BeginBusy(QWidget* window) {
  if (window == nullptr) return;
  const int count = window->property(kBusyProperty).toInt() + 1;
  window->setProperty(kBusyProperty, count);
  if (count == 1) window->setCursor(Qt::BusyCursor);
}

void EndBusy(QWidget* window) {
  if (window == nullptr) return;
  const int count = window->property(kBusyProperty).toInt() - 1;
  // Held at 0, so that a surplus end does not cancel out the next begin.
  window->setProperty(kBusyProperty, count < 0 ? 0 : count);
  if (count <= 0) window->unsetCursor();
}

bool IsBusy(const QWidget* window) {
  return window != nullptr && window->property(kBusyProperty).toInt() > 0;
}

void InputBlocker::Watch(QWidget* widget) {
  if (widget == nullptr) return;
  widget->installEventFilter(this);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    // A scroll area receives mouse input through its viewport, which a filter on the area alone
    // would not see.
    area->viewport()->installEventFilter(this);
  }
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (!blocking_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
      event->ignore();
      // Returning true keeps the event from the watched widget.
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace qitong::ui

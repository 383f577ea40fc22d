// Running a handler's request off the user-interface thread and bringing its result back, and
// marking a window busy while it waits.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QWidget;

namespace qitong::ui {

// The pool on which handlers' requests run (created on first use; a few threads, so that a slow
// listing does not hold up a delete). GUI thread only.
QThreadPool& BackgroundPool();

// Waits until every piece of background work has ended, at most `timeoutMs` (-1: no limit),
// then handles what it posted. The program calls it after its event loop has ended and before
// the application object goes, so no work outlives what it reports to; tests call it between
// cases. False when work was still running at the time limit. GUI thread only.
bool FinishBackgroundWork(int timeoutMs = -1);

// A way back to the GUI thread for work running elsewhere. Made on the GUI thread for a context
// object; Post runs a call on the GUI thread unless the context has been destroyed by then.
// Copyable, and Post may be called from any thread, also after the context is gone.
class GuiPoster {
 public:
  explicit GuiPoster(QObject* context) : guard_(context) {}
  void Post(std::function<void()> call) const;

 private:
  QPointer<QObject> guard_;
};

// Runs `work()` on the background pool, then `done(result)` (or `done()` for a work without
// result) on the GUI thread, unless `context` has been destroyed by then (the result is then
// dropped). `work` must not touch widgets or the windows' own state: it gets copies of
// what it needs. Calls that `work` posts through a GuiPoster of the same context arrive before
// `done`. Call on the GUI thread.
template <typename Work, typename Done>
void RunInBackground(QObject* context, Work work, Done done) {
  using Result = std::invoke_result_t<Work&>;
  GuiPoster poster(context);
  BackgroundPool().start(
      [poster = std::move(poster), work = std::move(work), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<Result>) {
          work();
          poster.Post(std::move(done));
        } else {
          auto result = std::make_shared<Result>(work());
          poster.Post([done = std::move(done), result]() mutable { done(std::move(*result)); });
        }
      });
}

// Busy marking of a window: while at least one operation of the window is under way, the window
// shows the busy cursor. Begin and End pair up; GUI thread only. A destroyed window needs no End.
void BeginBusy(QWidget* window);
void EndBusy(QWidget* window);
bool IsBusy(const QWidget* window);

// Eats the user's input (mouse buttons, keys, context menus, drops) to the widgets it is
// installed on while it is blocking, so that an operation under way gets no input meant for it.
// Painting, scrolling and hovering go on. GUI thread only.
class InputBlocker : public QObject {
  Q_OBJECT
 public:
  explicit InputBlocker(QObject* parent = nullptr) : QObject(parent) {}
  // Watches `widget` from now on (its viewport too when it is a scroll area).
  void Watch(QWidget* widget);
  void SetBlocking(bool blocking) { blocking_ = blocking; }
  bool Blocking() const { return blocking_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool blocking_ = false;
};

}  // namespace qitong::ui

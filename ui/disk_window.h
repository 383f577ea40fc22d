// DiskWindow: what the small windows of the disk menu share (folder and file windows, share
// link, move): fixed layout, the context row, the "opened" handler, requests off the GUI thread
// with the window marked busy, the message box and the text tags that carry ids.
#pragma once

#include <QDialog>
#include <QString>

#include <initializer_list>
#include <optional>
#include <string>

#include "api/load_folder.h"
#include "api/service_result.h"
#include "ui/anchor_layout.h"
#include "ui/background_work.h"
#include "ui/service_messages.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;

namespace qitong::ui {

class MainWindow;

// The password windows' link text: "外链:" + link + "\r\n密码:" + password.
QString PasswordLinkText(const std::string& link, const QString& password);

// The text tag of a control (its free text property): where a window keeps the id it works on,
// so a refresh of the disk list while it is open does not change the item. Code page 936.
void SetTag(QObject* control, const std::string& text);
std::string Tag(const QObject* control);

// A line break of the system's texts ("\r\n") as a multi-line edit box shows it, and back: the
// text of a multi-line edit box with its line breaks as "\r\n".
QString ForEditBox(const QString& text);
QString FromEditBox(const QString& text);

// Everything here runs on the GUI thread. The window belongs to the main window (a child window
// of it, centred on it); modal unless the subclass says otherwise. Its client area has the size
// given, and controls stand at the places given. The window keeps that fixed size until a
// control is added with the Add helpers: they lay the window out with an AnchorLayout, and the
// window can then be made larger than the size given (never smaller), its controls following
// their anchors. Enter clicks the save button (UseAsSaveButton), Escape closes the window
// without saving (QDialog's reject).
//
// Requests: RunRequest runs the request off the GUI thread. Meanwhile the window keeps painting,
// shows the busy cursor, its trigger button is disabled, and it refuses to close (the effects of
// the answer, a refresh and a toast, come in their order); then `done` runs on the GUI thread
// and RequestFinished is emitted. Requests of one window never overlap.
class DiskWindow : public QDialog {
  Q_OBJECT
 public:
  // True while a request of this window runs.
  bool Busy() const { return busy_; }
  // True once the "opened" handler has run (it may have closed the window).
  bool OpenedHandled() const { return openedHandled_; }

  // Opens the window modally and returns when it has closed.
  int RunModal() { return exec(); }

 signals:
  // A request's result has been handled (after `done`, also when it closed the window).
  void RequestFinished();

 protected:
  DiskWindow(MainWindow& main, const QString& caption, int width, int height);
  ~DiskWindow() override;

  MainWindow& Main() const { return main_; }
  // The context row of the disk list (DiskBrowser::ContextRow) as the list holds it now;
  // nullopt when there is none.
  std::optional<api::DiskRow> ContextRow() const;
  // Index of the last path button (the folder the disk list shows).
  int LastPathButton() const;

  // The "opened" handler, run once, after the window was first shown.
  virtual void OnOpened() {}

  // Runs `work()` off the GUI thread, then `done(result)` on it (see the class comment).
  // `trigger` (may be null) is disabled meanwhile. Ignored while another request runs.
  template <typename Work, typename Done>
  void RunRequest(QPushButton* trigger, Work work, Done done);

  // Message box "提示", information icon, owned by this window.
  void Inform(const QString& text);
  void Inform(const std::string& text);

  // Controls at their places, named, anchored as given (see AnchorLayout).
  QLabel* AddLabel(const QString& name, const QString& text, int x, int y, int width, int height,
                   Anchors anchors = kTopLeft);
  QLineEdit* AddLineEdit(const QString& name, int x, int y, int width, int height,
                         Anchors anchors = kTopLeft);
  QPlainTextEdit* AddTextBox(const QString& name, int x, int y, int width, int height,
                             Anchors anchors = kTopLeft);
  QPushButton* AddButton(const QString& name, const QString& text, int x, int y, int width,
                         int height, Anchors anchors = kTopLeft);
  QCheckBox* AddCheckBox(const QString& name, const QString& text, int x, int y, int width,
                         int height, Anchors anchors = kTopLeft);

  // The layout of the controls added so far (created with the first one).
  AnchorLayout& Layout();

  // Makes `button` the one that Enter clicks, from every control but a multi-line box (where
  // Enter breaks the line); Ctrl+Enter clicks it from there too.
  void UseAsSaveButton(QPushButton* button);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 public slots:
  // Closing while a request runs is refused (Escape and the caption button alike).
  void reject() override;

 private:
  void BeginRequest(QPushButton* trigger);
  void EndRequest();

  template <typename Control>
  Control* Anchored(Control* control, Anchors anchors);

  MainWindow& main_;
  const QSize designSize_;
  AnchorLayout* layout_ = nullptr;
  QPushButton* trigger_ = nullptr;
  bool busy_ = false;
  bool openedHandled_ = false;
  bool shownOnce_ = false;
};

template <typename Work, typename Done>
void DiskWindow::RunRequest(QPushButton* trigger, Work work, Done done) {
  if (busy_) return;
  BeginRequest(trigger);
  RunInBackground(this, std::move(work), [this, done = std::move(done)](auto&&... result) mutable {
    EndRequest();
    done(std::forward<decltype(result)>(result)...);
    emit RequestFinished();
  });
}

}  // namespace qitong::ui

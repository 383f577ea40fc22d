// The one service through which every message box, question and file chooser of the GUI goes.
//
// Windows never create a QMessageBox or QFileDialog themselves; they call Dialogs(). The program
// uses the Qt implementation; a test installs a ScriptedDialogService with SetDialogService, so a
// window under test never blocks on a modal dialog and the test can see what was asked.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class QWidget;

namespace qitong::ui {

enum class MessageIcon { None, Information, Warning, Question, Error };

// The answer to a question with the buttons Yes, No and Cancel.
enum class Answer { Yes, No, Cancel };

// Texts are shown as given; "\r\n" is taken as one line break. An empty title stands for the
// application's display name. Every box and chooser is modal; boxes stay on top of other windows.
//
// Threads: the Qt implementation may be called from any thread. Off the GUI thread the call is
// carried to the GUI thread and blocks the caller until the user answers (a worker waiting for
// the user); the GUI thread must then not be waiting for that worker, or both stop.
class DialogService {
 public:
  virtual ~DialogService() = default;

  // A message box with one OK button; returns when the user has closed it. `owner` (may be null)
  // is the window the box belongs to and is centred on.
  virtual void Message(QWidget* owner, const QString& title, const QString& text,
                       MessageIcon icon) = 0;

  // A question with the buttons Yes and No; true for Yes. Closing the box counts as No.
  virtual bool Question(QWidget* owner, const QString& title, const QString& text,
                        MessageIcon icon) = 0;
  // A question with the buttons Yes, No and Cancel. Closing the box (Esc) counts as Cancel.
  virtual Answer QuestionOrCancel(QWidget* owner, const QString& title, const QString& text,
                                  MessageIcon icon) = 0;

  // A directory chooser starting in `startDir` (empty: the current directory). The chosen
  // directory as an absolute path, or empty text when the user cancels.
  virtual QString ChooseDirectory(QWidget* owner, const QString& title,
                                  const QString& startDir) = 0;

  // An open-file chooser that allows several files. `filter` is in Qt's form, e.g.
  // "所有文件 (*)". The chosen files as absolute paths, or an empty list when the user cancels.
  virtual QStringList ChooseFiles(QWidget* owner, const QString& title, const QString& startDir,
                                  const QString& filter) = 0;

  // A one-line text box under `label`, holding `initial` (selected), with the buttons 确定 and
  // 取消. The text entered, or nullopt when the user cancels.
  virtual std::optional<QString> AskText(QWidget* owner, const QString& title,
                                         const QString& label, const QString& initial) = 0;

  // Message with the information icon.
  void Information(QWidget* owner, const QString& title, const QString& text) {
    Message(owner, title, text, MessageIcon::Information);
  }
  // Message with the warning icon.
  void Warning(QWidget* owner, const QString& title, const QString& text) {
    Message(owner, title, text, MessageIcon::Warning);
  }
};

// The service in use: the Qt implementation unless a test installed another one.
DialogService& Dialogs();

// Makes `service` the one Dialogs() returns (not owned; it must outlive its use); nullptr
// restores the Qt implementation. Returns the service that was installed before (nullptr for the
// Qt one). Meant for tests, at a point where no dialog is open.
DialogService* SetDialogService(DialogService* service);

// Dialogs on real Qt widgets.
class QtDialogService final : public DialogService {
 public:
  void Message(QWidget* owner, const QString& title, const QString& text,
               MessageIcon icon) override;
  bool Question(QWidget* owner, const QString& title, const QString& text,
                MessageIcon icon) override;
  Answer QuestionOrCancel(QWidget* owner, const QString& title, const QString& text,
                          MessageIcon icon) override;
  QString ChooseDirectory(QWidget* owner, const QString& title, const QString& startDir) override;
  QStringList ChooseFiles(QWidget* owner, const QString& title, const QString& startDir,
                          const QString& filter) override;
  std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& label,
                                 const QString& initial) override;
};

// A service for tests: answers come from queues the test fills beforehand, and every request is
// recorded. Nothing is shown and no call blocks. Thread-safe (workers may ask too).
//
// When the queue for a kind of request is empty the answer is the cautious one a user closing
// the dialog would give (No, cancel) and the request is counted in UnansweredCount(), so a test
// can tell a question it did not expect from one it answered.
class ScriptedDialogService final : public DialogService {
 public:
  enum class Kind { Message, Question, ChooseDirectory, ChooseFiles, Text };

  // One request as the window made it.
  struct Request {
    Kind kind = Kind::Message;
    QWidget* owner = nullptr;  // compared only, never dereferenced
    QString title;
    QString text;  // message or question text, a text box's label; empty for choosers
    MessageIcon icon = MessageIcon::None;
    QString startDir;  // choosers only
    QString filter;    // ChooseFiles only
    QString initial;   // AskText only: the text the box held
  };

  // Queue answers, consumed first in, first out, each by the next request of its kind.
  void AnswerQuestion(bool yes);
  // For a question with Cancel (a plain question takes Cancel as No). Unanswered: Cancel.
  void AnswerQuestion(Answer answer);
  void AnswerDirectory(const QString& directory);  // empty text: the user cancels
  void AnswerFiles(const QStringList& files);      // empty list: the user cancels
  void AnswerText(std::optional<QString> text);    // nullopt: the user cancels

  // Called with each request as it is made, before it is answered, on the asking thread and
  // without the service's lock held. Lets a test look at a window while "the box is open".
  void SetOnRequest(std::function<void(const Request&)> onRequest);

  // Every request so far, in order.
  std::vector<Request> Requests() const;
  // The last request; a default Request when there was none.
  Request LastRequest() const;
  // How many requests found no queued answer.
  int UnansweredCount() const;
  // Forgets the requests, the count and any answers still queued.
  void Clear();

  void Message(QWidget* owner, const QString& title, const QString& text,
               MessageIcon icon) override;
  bool Question(QWidget* owner, const QString& title, const QString& text,
                MessageIcon icon) override;
  Answer QuestionOrCancel(QWidget* owner, const QString& title, const QString& text,
                          MessageIcon icon) override;
  QString ChooseDirectory(QWidget* owner, const QString& title, const QString& startDir) override;
  QStringList ChooseFiles(QWidget* owner, const QString& title, const QString& startDir,
                          const QString& filter) override;
  std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& label,
                                 const QString& initial) override;

 private:
  void Record(const Request& request);

  mutable std::mutex mutex_;
  std::deque<Answer> questionAnswers_;
  std::deque<QString> directoryAnswers_;
  std::deque<QStringList> fileAnswers_;
  std::deque<std::optional<QString>> textAnswers_;
  std::vector<Request> requests_;
  int unanswered_ = 0;
  std::function<void(const Request&)> onRequest_;
};

// Installs a service for the lifetime of a scope (a test), then restores the previous one.
class ScopedDialogService {
 public:
  explicit ScopedDialogService(DialogService* service) : previous_(SetDialogService(service)) {}
  ~ScopedDialogService() { SetDialogService(previous_); }
  ScopedDialogService(const ScopedDialogService&) = delete;
  ScopedDialogService& operator=(const ScopedDialogService&) = delete;

 private:
  DialogService* previous_;
};

}  // namespace qitong::ui

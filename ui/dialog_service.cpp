// The dialog service: the accessor, the Qt implementation and the scripted one for tests.
#include "ui/dialog_service.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "ui/qt_texts.h"

namespace qitong::ui {

namespace {

// Carries the GUI's messages, questions and file choices to whichever service is installed, and
// implements two such services. Callers go through Dialogs(), which reads this pointer and falls
// back to one shared Qt service while it is null. The Qt methods wrap their widget code in
// OnGuiThread, so a box is built, run and destroyed on the GUI thread while a calling worker waits
// for the result. The scripted methods show nothing: they record the request first, then take the
// front of an answer queue, with one mutex guarding queues, records and count.
std::atomic<DialogService*> installedService{nullptr};

// Runs `work` on the GUI thread and returns its result; blocks a calling worker until it is
// done. Without a QApplication nothing can be shown: the result is the cautious default, as it is
// for a worker whose request is discarded undelivered because the application is ending.
template <typename Work>
auto OnGuiThread(Work&& work) -> std::invoke_result_t<Work> {
  using Result = std::invoke_result_t<Work>;
  // The constexpr branch lets the same lambda serve void work such as Message, where there is no
  // value to make.
  auto cautious = [] {
    if constexpr (!std::is_void_v<Result>) return Result{};
  };
  QCoreApplication* app = QCoreApplication::instance();
  // The cast fails both for a null instance and for a plain QCoreApplication, which cannot show
  // widgets.
  if (qobject_cast<QApplication*>(app) == nullptr) return cautious();
  // On the GUI thread the work must run directly: a queued call would wait for an event loop that
  // this thread, blocked on the future, could no longer turn.
  if (QThread::currentThread() == app->thread()) return work();
  // The promise belongs to the posted call: if Qt destroys the call without running it, the
  // promise breaks and the worker stops waiting.
  auto done = std::make_shared<std::promise<Result>>();
  std::future<Result> result = done->get_future();
  // `work` is captured by reference, which holds because the caller's frame stays in result.get()
  // until the queued call has set the value.
  QMetaObject::invokeMethod(
      app,
      [done, &work] {
        // A void promise takes no argument, so the work runs first and the bare set_value() only
        // signals that it has ended.
        if constexpr (std::is_void_v<Result>) {
          work();
          done->set_value();
        } else {
          done->set_value(work());
        }
      },
      Qt::QueuedConnection);
  try {
    return result.get();
  } catch (const std::future_error&) {
    return cautious();
  }
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    // None leaves the switch and shares the final return with values outside the enumeration.
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// Prepares a box shared by messages and questions. The text is plain text: messages often carry
// the service's own words, which must never be taken as markup.
void SetUpBox(QMessageBox& box, const QString& title, const QString& text, MessageIcon icon) {
  box.setWindowTitle(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
  box.setTextFormat(Qt::PlainText);
  QString shown = text;
  // Only the pair is replaced: "a\r\nb" becomes "a\nb", while a lone "\r" stays as it is.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box.setText(shown);
  box.setIcon(ToQtIcon(icon));
  // Set before exec(), because changing window flags on a visible widget hides it.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

}  // namespace

DialogService& Dialogs() {
  static QtDialogService qtService;
  // Loaded once, so the null test and the dereference use the same pointer even if another thread
  // swaps the service in between.
  DialogService* installed = installedService.load();
  return installed != nullptr ? *installed : qtService;
}

DialogService* SetDialogService(DialogService* service) {
  // The exchange stores the new pointer and yields the old one in a single step;
  // ScopedDialogService hands that old one back at its end, so nested scopes unwind in order.
  return installedService.exchange(service);
}

// ---- Qt implementation ----

void QtDialogService::Message(QWidget* owner, const QString& title, const QString& text,
                              MessageIcon icon) {
  OnGuiThread([&] {
    QMessageBox box(owner);
    SetUpBox(box, title, text, icon);
    box.setStandardButtons(QMessageBox::Ok);
    // button() finds the button only after setStandardButtons has created it, so the relabelling
    // has to follow.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
  });
}

bool QtDialogService::Question(QWidget* owner, const QString& title, const QString& text,
                               MessageIcon icon) {
  return OnGuiThread([&] {
    QMessageBox box(owner);
    SetUpBox(box, title, text, icon);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the window then counts as a click on No, which makes the comparison below
    // false.
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
  });
}

Answer QtDialogService::QuestionOrCancel(QWidget* owner, const QString& title,
                                         const QString& text, MessageIcon icon) {
  return OnGuiThread([&] {
    QMessageBox box(owner);
    SetUpBox(box, title, text, icon);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Yes)) return Answer::Yes;
    if (box.clickedButton() == box.button(QMessageBox::No)) return Answer::No;
    // Reached for the Cancel button, which Escape and closing the window also stand for.
    return Answer::Cancel;
  });
}

QString QtDialogService::ChooseDirectory(QWidget* owner, const QString& title,
                                         const QString& startDir) {
  return OnGuiThread([&] {
    // As QFileDialog::getExistingDirectory, with the dates and sizes of Qt's own dialog in the
    // default locale.
    QFileDialog dialog(owner, title, startDir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    UseDefaultLocaleIn(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  });
}

QStringList QtDialogService::ChooseFiles(QWidget* owner, const QString& title,
                                         const QString& startDir, const QString& filter) {
  return OnGuiThread([&] {
    // As QFileDialog::getOpenFileNames, with the dates and sizes of Qt's own dialog in the
    // default locale.
    QFileDialog dialog(owner, title, startDir, filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    UseDefaultLocaleIn(dialog);
    if (dialog.exec() != QDialog::Accepted) return QStringList();
    return dialog.selectedFiles();
  });
}

std::optional<QString> QtDialogService::AskText(QWidget* owner, const QString& title,
                                                const QString& label, const QString& initial) {
  return OnGuiThread([&]() -> std::optional<QString> {
    QInputDialog box(owner);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    box.setLabelText(label);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(initial);
    box.setOkButtonText(QStringLiteral("确定"));
    box.setCancelButtonText(QStringLiteral("取消"));
    // Room for a long name.
    if (auto* field = box.findChild<QLineEdit*>()) field->setMinimumWidth(320);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue();
  });
}

// ---- scripted implementation ----

void ScriptedDialogService::AnswerQuestion(bool yes) {
  std::lock_guard lock(mutex_);
  // Stored as an Answer, so both overloads feed one queue and plain and three-button questions
  // draw from it in the order they are asked.
  questionAnswers_.push_back(yes ? Answer::Yes : Answer::No);
}

void ScriptedDialogService::AnswerQuestion(Answer answer) {
  std::lock_guard lock(mutex_);
  questionAnswers_.push_back(answer);
}

void ScriptedDialogService::AnswerDirectory(const QString& directory) {
  std::lock_guard lock(mutex_);
  directoryAnswers_.push_back(directory);
}

void ScriptedDialogService::AnswerFiles(const QStringList& files) {
  std::lock_guard lock(mutex_);
  fileAnswers_.push_back(files);
}

void ScriptedDialogService::AnswerText(std::optional<QString> text) {
  std::lock_guard lock(mutex_);
  textAnswers_.push_back(std::move(text));
}

void ScriptedDialogService::SetOnRequest(std::function<void(const Request&)> onRequest) {
  std::lock_guard lock(mutex_);
  onRequest_ = std::move(onRequest);
}

std::vector<ScriptedDialogService::Request> ScriptedDialogService::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk it while workers go on recording.
  return requests_;
}

ScriptedDialogService::Request ScriptedDialogService::LastRequest() const {
  std::lock_guard lock(mutex_);
  // back() on an empty vector is undefined, hence the test.
  return requests_.empty() ? Request{} : requests_.back();
}

int ScriptedDialogService::UnansweredCount() const {
  std::lock_guard lock(mutex_);
  return unanswered_;
}

void ScriptedDialogService::Clear() {
  std::lock_guard lock(mutex_);
  questionAnswers_.clear();
  directoryAnswers_.clear();
  fileAnswers_.clear();
  textAnswers_.clear();
  requests_.clear();
  unanswered_ = 0;
}

void ScriptedDialogService::Record(const Request& request) {
  std::function<void(const Request&)> onRequest;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // Copied under the lock and called after it is released: the mutex is not recursive, so a hook
    // that calls LastRequest() or AnswerQuestion() would otherwise deadlock.
    onRequest = onRequest_;
  }
  if (onRequest) onRequest(request);
}

void ScriptedDialogService::Message(QWidget* owner, const QString& title, const QString& text,
                                    MessageIcon icon) {
  Record({Kind::Message, owner, title, text, icon, {}, {}, {}});
}

bool ScriptedDialogService::Question(QWidget* owner, const QString& title, const QString& text,
                                     MessageIcon icon) {
  Record({Kind::Question, owner, title, text, icon, {}, {}, {}});
  std::lock_guard lock(mutex_);
  if (questionAnswers_.empty()) {
    ++unanswered_;
    return false;
  }
  const bool yes = questionAnswers_.front() == Answer::Yes;
  questionAnswers_.pop_front();
  return yes;
}

Answer ScriptedDialogService::QuestionOrCancel(QWidget* owner, const QString& title,
                                               const QString& text, MessageIcon icon) {
  Record({Kind::Question, owner, title, text, icon, {}, {}, {}});
  std::lock_guard lock(mutex_);
  if (questionAnswers_.empty()) {
    ++unanswered_;
    return Answer::Cancel;
  }
  const Answer answer = questionAnswers_.front();
  questionAnswers_.pop_front();
  return answer;
}

QString ScriptedDialogService::ChooseDirectory(QWidget* owner, const QString& title,
                                               const QString& startDir) {
  Record({Kind::ChooseDirectory, owner, title, {}, MessageIcon::None, startDir, {}, {}});
  std::lock_guard lock(mutex_);
  if (directoryAnswers_.empty()) {
    ++unanswered_;
    return {};
  }
  QString directory = directoryAnswers_.front();
  directoryAnswers_.pop_front();
  return directory;
}

QStringList ScriptedDialogService::ChooseFiles(QWidget* owner, const QString& title,
                                               const QString& startDir, const QString& filter) {
  Record({Kind::ChooseFiles, owner, title, {}, MessageIcon::None, startDir, filter, {}});
  std::lock_guard lock(mutex_);
  if (fileAnswers_.empty()) {
    ++unanswered_;
    return {};
  }
  QStringList files = fileAnswers_.front();
  fileAnswers_.pop_front();
  return files;
}

std::optional<QString> ScriptedDialogService::AskText(QWidget* owner, const QString& title,
                                                      const QString& label,
                                                      const QString& initial) {
  Record({Kind::Text, owner, title, label, MessageIcon::None, {}, {}, initial});
  std::lock_guard lock(mutex_);
  if (textAnswers_.empty()) {
    ++unanswered_;
    return std::nullopt;
  }
  std::optional<QString> text = textAnswers_.front();
  textAnswers_.pop_front();
  return text;
}

}  // namespace qitong::ui

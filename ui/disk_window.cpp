// DiskWindow: layout helpers, the opened handler, busy requests and the message box of the disk
// menu's small windows.
#include "ui/disk_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVariant>

#include "api/disk_types.h"
#include "ui/control_placement.h"
#include "ui/dialog_service.h"
#include "ui/disk_browser.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

constexpr const char* kTagProperty = "tag";

}  // namespace

void SetTag(QObject* control, const std::string& text) {
  // Kept as the system's own bytes, so an id round-trips unchanged.
  control->setProperty(kTagProperty, QByteArray(text.data(), static_cast<int>(text.size())));
}

std::string Tag(const QObject* control) {
  const QByteArray bytes = control->property(kTagProperty).toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString ForEditBox(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

QString FromEditBox(const QString& text) {
  QString sent = text;
  sent.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  sent.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return sent;
}

QString PasswordLinkText(const std::string& link, const QString& password) {
  // The password comes from the edit box as the user types it, so it joins as text on this side.
  return ToQString(api::ShareLink::WithPassword(link, {})) + password;
}

void ApplySwitchLayout(QWidget& window, bool checked, QWidget& saveButton, QWidget& passwordBox,
                       std::initializer_list<QWidget*> below) {
  window.setFixedSize(350, checked ? 300 : 116);
  saveButton.move(saveButton.x(), checked ? 224 : 40);
  passwordBox.setVisible(checked);
  // The window's height counts its client area here, not a caption as well: the controls under
  // the button would peek out of the short window.
  for (QWidget* control : below) control->setVisible(checked);
}

DiskWindow::DiskWindow(MainWindow& main, const QString& caption, int width, int height)
    : QDialog(&main), main_(main) {
  setWindowTitle(caption);
  setFixedSize(width, height);
  setModal(true);
  // No "?" button in the caption; the windows have only their close button.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

DiskWindow::~DiskWindow() {
  if (busy_) EndBusy(this);
}

std::optional<api::DiskRow> DiskWindow::ContextRow() const { return main_.Disk().ContextRow(); }

int DiskWindow::LastPathButton() const { return main_.Disk().PathButtonCount() - 1; }

void DiskWindow::Inform(const QString& text) {
  Dialogs().Message(this, QStringLiteral("提示"), text, MessageIcon::Information);
}

void DiskWindow::Inform(const std::string& text) { Inform(ToQString(text)); }

QLabel* DiskWindow::AddLabel(const QString& name, const QString& text, int x, int y, int width,
                             int height) {
  return Placed(new QLabel(text, this), name, x, y, width, height);
}

QLineEdit* DiskWindow::AddLineEdit(const QString& name, int x, int y, int width, int height) {
  return Placed(new QLineEdit(this), name, x, y, width, height);
}

QPlainTextEdit* DiskWindow::AddTextBox(const QString& name, int x, int y, int width, int height) {
  auto* box = Placed(new QPlainTextEdit(this), name, x, y, width, height);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setTabChangesFocus(true);
  return box;
}

QPushButton* DiskWindow::AddButton(const QString& name, const QString& text, int x, int y,
                                   int width, int height) {
  auto* button = Placed(new QPushButton(text, this), name, x, y, width, height);
  button->setAutoDefault(false);
  return button;
}

QCheckBox* DiskWindow::AddCheckBox(const QString& name, const QString& text, int x, int y,
                                   int width, int height) {
  return Placed(new QCheckBox(text, this), name, x, y, width, height);
}

void DiskWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // After the show has completed, so that the handler may close the window again at once.
  QTimer::singleShot(0, this, [this] {
    openedHandled_ = true;
    OnOpened();
  });
}

void DiskWindow::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void DiskWindow::reject() {
  if (busy_) return;
  QDialog::reject();
}

void DiskWindow::BeginRequest(QPushButton* trigger) {
  busy_ = true;
  trigger_ = trigger;
  if (trigger_ != nullptr) trigger_->setEnabled(false);
  BeginBusy(this);
}

void DiskWindow::EndRequest() {
  busy_ = false;
  if (trigger_ != nullptr) trigger_->setEnabled(true);
  trigger_ = nullptr;
  EndBusy(this);
}

}  // namespace qitong::ui

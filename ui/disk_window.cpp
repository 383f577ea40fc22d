// DiskWindow: layout helpers, the opened handler, busy requests and the message box of the disk
// menu's small windows.
#include "ui/disk_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVariant>

#include "api/disk_types.h"
#include "ui/control_placement.h"
#include "ui/dialog_service.h"
#include "ui/disk_browser.h"
#include "ui/label_focus.h"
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

DiskWindow::DiskWindow(MainWindow& main, const QString& caption, int width, int height)
    : QDialog(&main), main_(main), designSize_(width, height) {
  setWindowTitle(caption);
  FocusFieldsOnLabelClicks();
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

AnchorLayout& DiskWindow::Layout() {
  if (layout_ == nullptr) {
    layout_ = new AnchorLayout(this, designSize_);
    // Laid out, the window may grow; the size given stays its default and its least.
    setMinimumSize(designSize_);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  return *layout_;
}

template <typename Control>
Control* DiskWindow::Anchored(Control* control, Anchors anchors) {
  Layout().Add(control, anchors);
  return control;
}

QLabel* DiskWindow::AddLabel(const QString& name, const QString& text, int x, int y, int width,
                             int height, Anchors anchors) {
  return Anchored(Placed(new QLabel(text, this), name, x, y, width, height), anchors);
}

QLineEdit* DiskWindow::AddLineEdit(const QString& name, int x, int y, int width, int height,
                                   Anchors anchors) {
  return Anchored(Placed(new QLineEdit(this), name, x, y, width, height), anchors);
}

QPlainTextEdit* DiskWindow::AddTextBox(const QString& name, int x, int y, int width, int height,
                                       Anchors anchors) {
  auto* box = Placed(new QPlainTextEdit(this), name, x, y, width, height);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setTabChangesFocus(true);
  return Anchored(box, anchors);
}

QPushButton* DiskWindow::AddButton(const QString& name, const QString& text, int x, int y,
                                   int width, int height, Anchors anchors) {
  auto* button = Placed(new QPushButton(text, this), name, x, y, width, height);
  button->setAutoDefault(false);
  return Anchored(button, anchors);
}

QCheckBox* DiskWindow::AddCheckBox(const QString& name, const QString& text, int x, int y,
                                   int width, int height, Anchors anchors) {
  return Anchored(Placed(new QCheckBox(text, this), name, x, y, width, height), anchors);
}

void DiskWindow::UseAsSaveButton(QPushButton* button) {
  // QDialog clicks its default button on Enter; the buttons are not auto-default, so the focus
  // moving over another button does not take that over.
  button->setDefault(true);
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    connect(new QShortcut(keys, this), &QShortcut::activated, button, [button] {
      if (button->isVisible() && button->isEnabled()) button->click();
    });
  }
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

// LoginWindow: the prefill from the configuration file and the login steps.
#include "ui/login_window.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "api/client.h"
#include "api/login_settings.h"
#include "api/service_settings.h"
#include "ui/anchor_layout.h"
#include "ui/background_work.h"
#include "ui/control_placement.h"
#include "ui/dialog_service.h"
#include "ui/icons.h"
#include "ui/label_focus.h"
#include "ui/program_windows.h"
#include "ui/service_messages.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

LoginWindow::LoginWindow(api::Client& client, QWidget* parent) : QWidget(parent), client_(client) {
  setObjectName(QStringLiteral("LoginWindow"));
  FocusFieldsOnLabelClicks();
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(ui::AppIcon());
  resize(380, 250);
  // In the middle of the screen, where a window that asks for input is looked for.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  标签1 =
      Placed(new QLabel(QStringLiteral("账号："), this), QStringLiteral("标签1"), 88, 48, 48, 24);
  编辑框_账号 = Placed(new QLineEdit(this), QStringLiteral("编辑框_账号"), 136, 48, 136, 20);
  标签2 =
      Placed(new QLabel(QStringLiteral("密码："), this), QStringLiteral("标签2"), 88, 80, 48, 24);
  编辑框_密码 = Placed(new QLineEdit(this), QStringLiteral("编辑框_密码"), 136, 80, 136, 20);
  编辑框_密码->setEchoMode(QLineEdit::Password);
  选择框_记住密码 = Placed(new QCheckBox(QStringLiteral("记住密码"), this),
                           QStringLiteral("选择框_记住密码"), 136, 112, 80, 24);
  超级链接框1 = Placed(new QLabel(QStringLiteral("<a href=\"register\">注册账号</a>"), this),
                       QStringLiteral("超级链接框1"), 216, 112, 64, 24);
  超级链接框1->setTextFormat(Qt::RichText);
  超级链接框1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  超级链接框1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  按钮_登录 = Placed(new QPushButton(QStringLiteral("登录"), this), QStringLiteral("按钮_登录"), 88,
                     144, 184, 32);
  按钮_登录->setDefault(true);

  // The form keeps its size and stays in the middle of a larger window.
  auto* layout = new AnchorLayout(this, QSize(380, 250));
  for (QWidget* control : std::initializer_list<QWidget*>{
           标签1, 编辑框_账号, 标签2, 编辑框_密码, 选择框_记住密码, 超级链接框1, 按钮_登录}) {
    layout->Add(control, kCentred);
  }
  setMinimumSize(380, 250);
  标签1->setBuddy(编辑框_账号);
  标签2->setBuddy(编辑框_密码);
  超级链接框1->setAccessibleName(QStringLiteral("注册账号"));

  connect(超级链接框1, &QLabel::linkActivated, this,
          [] { OpenInBrowser(api::RegisterUrl("/account.php?action=register")); });
  connect(按钮_登录, &QPushButton::clicked, this, [this] { StartLogin(); });
  // Enter in either box logs in, as the default button of a dialog would.
  for (QLineEdit* box : {编辑框_账号, 编辑框_密码}) {
    connect(box, &QLineEdit::returnPressed, this, [this] {
      if (按钮_登录->isEnabled()) StartLogin();
    });
  }

  FillFromConfig();
}

void LoginWindow::FillFromConfig() {
  setWindowTitle(QStringLiteral("栖桐云盘"));
  const api::RememberedLogin remembered = api::ReadRememberedLogin();
  选择框_记住密码->setChecked(remembered.Remember);
  编辑框_账号->setText(ToQString(remembered.Account));
  编辑框_密码->setText(ToQString(remembered.Password));
  // The first box still to fill has the focus; with both filled, Enter or Space logs in.
  if (编辑框_账号->text().isEmpty()) {
    编辑框_账号->setFocus();
  } else if (编辑框_密码->text().isEmpty()) {
    编辑框_密码->setFocus();
  } else {
    按钮_登录->setFocus();
  }
}

void LoginWindow::keyPressEvent(QKeyEvent* event) {
  // Escape closes the window as its close box does (a plain window has no reject to do it).
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (!loggingIn_) close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void LoginWindow::StartLogin() {
  if (loggingIn_) return;
  loggingIn_ = true;
  按钮_登录->setEnabled(false);
  按钮_登录->setText(QStringLiteral("登录中"));
  BeginBusy(this);
  const std::string account = FromQString(编辑框_账号->text());
  const std::string password = FromQString(编辑框_密码->text());
  const bool remember = 选择框_记住密码->isChecked();
  api::Client* client = &client_;
  RunInBackground(
      this, [client, account, password] { return client->Login(account, password); },
      [this, account, password, remember](const api::Result<api::Session>& session) {
        FinishLogin(session, account, password, remember);
      });
}

void LoginWindow::FinishLogin(const api::Result<api::Session>& session, const std::string& account,
                              const std::string& password, bool remember) {
  EndBusy(this);
  loggingIn_ = false;
  if (!session) {
    // A service that could not be reached says why, rather than blaming the account or the
    // password.
    const api::ServiceError& error = session.Error();
    const QString result = error.Unreachable() ? FailureText(error) : ToQString(error.Message);
    emit LoginFinished(false, result);
    Dialogs().Message(this, QStringLiteral("登录"), result, MessageIcon::Information);
    按钮_登录->setEnabled(true);
    按钮_登录->setText(QStringLiteral("登录"));
    return;
  }
  api::StoreLogin(account, password, session->Cookie, remember);
  按钮_登录->setEnabled(true);
  按钮_登录->setText(QStringLiteral("登录"));
  emit LoginFinished(true, ToQString(session->Greeting));
  OpenMainWindow(client_);
  close();
}

}  // namespace qitong::ui

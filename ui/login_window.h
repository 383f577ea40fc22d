// LoginWindow: the small window "栖桐云盘" where the user logs in with account and password.
#pragma once

#include <QString>
#include <QWidget>

#include "api/disk_types.h"
#include "api/service_result.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qitong::api {
class Client;
}

namespace qitong::ui {

// Client area 380 x 250 by default and at least (larger, the form stays in the middle); controls
// as named, each its control name as objectName, the labels buddies of their boxes. Prefilled
// from the configuration file when created; the first empty box has the focus (the button when
// both are filled). Enter in a box or on the button logs in; Escape closes the window as its
// close box does. The login request runs off the GUI thread: meanwhile the
// button is disabled and reads "登录中" and the window shows the busy cursor. On failure a box
// titled "登录" shows the result and the button comes back; on success the remembered values
// are written, the main window opens for `client` and this window deletes itself. `client` must
// outlive the window. GUI thread only.
class LoginWindow : public QWidget {
  Q_OBJECT
 public:
  explicit LoginWindow(api::Client& client, QWidget* parent = nullptr);

  QLabel* 标签1;
  QLineEdit* 编辑框_账号;
  QLabel* 标签2;
  QLineEdit* 编辑框_密码;
  QCheckBox* 选择框_记住密码;
  QLabel* 超级链接框1;
  QPushButton* 按钮_登录;

  // True while the login request is under way.
  bool LoggingIn() const { return loggingIn_; }

 signals:
  // The login ended; `result` is Login's result text.
  void LoginFinished(bool succeeded, const QString& result);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillFromConfig();
  void StartLogin();
  void FinishLogin(const api::Result<api::Session>& session, const std::string& account,
                   const std::string& password, bool remember);

  api::Client& client_;
  bool loggingIn_ = false;
};

}  // namespace qitong::ui

// SystemTray: the main window's icon in the system tray, its tooltip and its menu "托盘菜单".
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace qitong::ui {

class MenuDispatcher;

// Lives as long as the main window. A left click or double click on the icon emits Activated
// (the window shows itself); a right click pops up the menu, whose items run through the
// dispatcher. GUI thread only.
class SystemTray : public QObject {
  Q_OBJECT
 public:
  SystemTray(const MenuDispatcher& menus, QWidget* menuParent, QObject* parent = nullptr);
  ~SystemTray() override;

  // The tooltip: "栖桐云盘 v2.4", a line break, "用户:" and the user text.
  void SetUser(const QString& user);
  QString ToolTip() const;

  // Puts the icon in place (where a tray exists).
  void Show();
  // A message at the icon, which the desktop shows as a notification; `warning` for a failure.
  void ShowMessage(const QString& title, const QString& text, bool warning);

  // The menu "托盘菜单".
  QMenu* Menu() const { return menu_; }

  // Whether the desktop has a system tray: without one, a window hidden to the tray could not be
  // found again. Tests may decide it with SetAvailableForTesting (nullopt: ask the desktop).
  static bool Available();
  static void SetAvailableForTesting(std::optional<bool> available);

 protected:
  // Follows the application's palette: the icon for a dark panel while it is dark.
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // The user clicked or double-clicked the icon.
  void Activated();

 private:
  QSystemTrayIcon* icon_;
  QMenu* menu_;
};

}  // namespace qitong::ui

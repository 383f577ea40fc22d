// SystemTray: a QSystemTrayIcon with the program's cloud icon and the menu "托盘菜单".
#include "ui/system_tray.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/icons.h"
#include "ui/menu_dispatcher.h"

namespace qitong::ui {

namespace {

// Keeps an icon with a context menu in the desktop's tray and turns clicks on it into the
// Activated signal. The constructor sets up icon, menu and palette filter but leaves the icon
// hidden until Show is called. Availability belongs to no instance: a static optional, empty at
// first, overrides the desktop's answer while it holds a value.
std::optional<bool>& AvailabilityOverride() {
  static std::optional<bool> available;
  return available;
}

}  // namespace

SystemTray::SystemTray(const MenuDispatcher& menus, QWidget* menuParent, QObject* parent)
    : QObject(parent),
      icon_(new QSystemTrayIcon(ui::TrayIcon(IsDarkPalette(QGuiApplication::palette())), this)),
      menu_(menus.Build(kTrayMenu, menuParent)) {
  icon_->setObjectName(QStringLiteral("托盘图标"));
  icon_->setContextMenu(menu_);
  // A desktop switched between a light and a dark theme changes the application's palette.
  qGuiApp->installEventFilter(this);
  // Other reasons, such as the right click that opens the context menu, emit nothing.
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) emit Activated();
  });
}

SystemTray::~SystemTray() { icon_->hide(); }

// A filter on the application object also sees events meant for other objects, hence the check of
// watched.
bool SystemTray::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) {
    icon_->setIcon(ui::TrayIcon(IsDarkPalette(QGuiApplication::palette())));
  }
  return QObject::eventFilter(watched, event);
}

void SystemTray::SetUser(const QString& user) {
  icon_->setToolTip(QStringLiteral("栖桐云盘 v2.4\n用户:") + user);
}

QString SystemTray::ToolTip() const { return icon_->toolTip(); }

void SystemTray::Show() { icon_->show(); }

void SystemTray::ShowMessage(const QString& title, const QString& text, bool warning) {
  icon_->showMessage(title, text,
                     warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

bool SystemTray::Available() {
  // This tests whether a value is set, not the value itself: an override of false returns false
  // without asking the desktop.
  if (AvailabilityOverride()) return *AvailabilityOverride();
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTray::SetAvailableForTesting(std::optional<bool> available) {
  AvailabilityOverride() = available;
}

}  // namespace qitong::ui

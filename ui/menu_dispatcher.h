// The four popup menus of the main window: their items in order, as actions that run their
// handlers.
#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class QAction;
class QMenu;
class QWidget;

namespace qitong::ui {

// Names of the menus.
inline const QString kDiskMenu = QStringLiteral("网盘菜单");
inline const QString kDownloadingMenu = QStringLiteral("正在下载菜单");
inline const QString kCompletedMenu = QStringLiteral("下载完成菜单");
inline const QString kTrayMenu = QStringLiteral("托盘菜单");

// The items of a menu in order; an empty text stands for a separator. Empty list for an
// unknown menu.
QStringList MenuItems(const QString& menu);

// The action of `menu` whose text is `item`; nullptr when there is none.
QAction* FindMenuAction(const QMenu& menu, const QString& item);

// The actions of the four menus and what they do. Each item of a menu is one QAction, made
// once and kept for the owner's life; a handler is connected to its action's triggered signal,
// so choosing the item in any menu built from it, or triggering the action, runs the handler.
// A menu's items are fixed (MenuItems); what they do is set here by whoever implements them,
// so that windows added later plug in without changing the menus. Every item is enabled when a
// menu is built, unless the menu's preparer disables it. GUI thread only.
class MenuDispatcher {
 public:
  using Handler = std::function<void()>;
  // Runs on a menu just built, before it is shown: enables and disables its items.
  using Preparer = std::function<void(QMenu& menu)>;

  MenuDispatcher();
  ~MenuDispatcher();
  MenuDispatcher(const MenuDispatcher&) = delete;
  MenuDispatcher& operator=(const MenuDispatcher&) = delete;

  // The action of the item (nullptr for an item the menu does not have).
  QAction* Action(const QString& menu, const QString& item) const;

  // Replaces the handler of the item (an empty handler removes it).
  void SetHandler(const QString& menu, const QString& item, Handler handler);
  bool HasHandler(const QString& menu, const QString& item) const;
  void SetPreparer(const QString& menu, Preparer preparer);

  // Triggers the item's action, as choosing it in the menu does; false when it has no handler.
  bool Choose(const QString& menu, const QString& item) const;

  // A new menu (title = `menu`, object name = `menu`) holding the menu's actions in order, after
  // the preparer has run on it. Owned by `parent`; the actions stay the dispatcher's.
  QMenu* Build(const QString& menu, QWidget* parent) const;

  // Builds the menu and pops it up at the global position without waiting; the menu deletes
  // itself once it has closed. Returns it.
  QMenu* Popup(const QString& menu, QWidget* parent, const QPoint& globalPos) const;

 private:
  struct Entry {
    std::unique_ptr<QAction> action;
    QMetaObject::Connection connection;
  };
  std::map<std::pair<QString, QString>, Entry> actions_;
  std::map<QString, Preparer> preparers_;
};

}  // namespace qitong::ui

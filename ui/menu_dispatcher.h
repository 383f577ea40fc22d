// The four popup menus of the main window: their items in order, and the table of handlers that
// their items run.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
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

// Which handler runs for which item. A menu's items are fixed (MenuItems); what they do is set
// here by whoever implements them, so that windows added later plug in without changing the
// menus. Every item is enabled unless the menu's preparer disables it. GUI thread only.
class MenuDispatcher {
 public:
  using Handler = std::function<void()>;
  // Runs on a menu just built, before it is shown: enables and disables its items.
  using Preparer = std::function<void(QMenu& menu)>;

  // Replaces the handler of the item (an empty handler removes it).
  void SetHandler(const QString& menu, const QString& item, Handler handler);
  bool HasHandler(const QString& menu, const QString& item) const;
  void SetPreparer(const QString& menu, Preparer preparer);

  // Runs the item's handler as choosing it in the menu does; false when it has none.
  bool Choose(const QString& menu, const QString& item) const;

  // A new menu (title = `menu`, object name = `menu`) with the items in order, each running its
  // handler when chosen, after the preparer has run on it. Owned by `parent`.
  QMenu* Build(const QString& menu, QWidget* parent) const;

  // Builds the menu and pops it up at the global position without waiting; the menu deletes
  // itself once it has closed. Returns it.
  QMenu* Popup(const QString& menu, QWidget* parent, const QPoint& globalPos) const;

 private:
  std::map<std::pair<QString, QString>, Handler> handlers_;
  std::map<QString, Preparer> preparers_;
};

}  // namespace qitong::ui

// The menus' item lists and the dispatch of chosen items to their handlers.
#include "ui/menu_dispatcher.h"

#include <QAction>
#include <QMenu>

namespace qitong::ui {

// Keeps one long-lived QAction per menu item, keyed by menu name and item text, and connects
// handlers to those actions. The fixed lists returned here drive both the constructor, which
// creates the actions, and Build, which puts the same actions into a fresh QMenu. Handlers may be
// set before or after a menu is built, because they hang on the shared action. Enabled state is
// shared too, so Build resets it before the menu's preparer runs.
QStringList MenuItems(const QString& menu) {
  if (menu == kDiskMenu) {
    return {QStringLiteral("新建文件夹"),
            QStringLiteral("删除文件夹"),
            QString(),
            QStringLiteral("移动文件"),
            QStringLiteral("重命名"),
            QStringLiteral("修改文件备注"),
            QStringLiteral("设置文件密码"),
            QStringLiteral("上传文件"),
            QStringLiteral("下载文件"),
            QStringLiteral("下载文件夹"),
            QString(),
            QStringLiteral("删除文件"),
            QString(),
            QStringLiteral("分享文件")};
  }
  if (menu == kDownloadingMenu) {
    return {QStringLiteral("新建任务"),     QString(),
            QStringLiteral("开始任务"),     QStringLiteral("停止任务"),
            QStringLiteral("删除任务"),     QString(),
            QStringLiteral("开始此任务"),   QStringLiteral("停止此任务"),
            QStringLiteral("重试"),         QString(),
            QStringLiteral("复制文件外链"), QStringLiteral("复制文件直链"),
            QStringLiteral("打开文件位置")};
  }
  if (menu == kCompletedMenu) {
    return {QStringLiteral("打开文件"),
            QString(),
            QStringLiteral("删除文件"),
            QStringLiteral("清空文件"),
            QString(),
            QStringLiteral("下载文件"),
            QStringLiteral("复制文件外链"),
            QStringLiteral("复制文件直链"),
            QStringLiteral("打开文件位置")};
  }
  if (menu == kTrayMenu) {
    return {QStringLiteral("新建任务"), QString(), QStringLiteral("打开云盘"),
            QStringLiteral("退出云盘")};
  }
  return {};
}

QAction* FindMenuAction(const QMenu& menu, const QString& item) {
  for (QAction* action : menu.actions()) {
    // Separators are skipped, so an empty `item` does not match one; the text comparison is exact
    // and case-sensitive.
    if (!action->isSeparator() && action->text() == item) return action;
  }
  return nullptr;
}

MenuDispatcher::MenuDispatcher() {
  for (const QString& menu : {kDiskMenu, kDownloadingMenu, kCompletedMenu, kTrayMenu}) {
    for (const QString& item : MenuItems(menu)) {
      if (item.isEmpty()) continue;
      auto action = std::make_unique<QAction>(item);
      // For example, the tray's last item is named "托盘菜单/退出云盘"; the menu prefix keeps 删除文件 in two
      // menus apart.
      action->setObjectName(menu + QLatin1Char('/') + item);
      // The texts hold no mnemonics; an "&" would be one.
      action->setIconVisibleInMenu(false);
      actions_[{menu, item}].action = std::move(action);
    }
  }
}

// Defined here because the header only forward-declares QAction, and unique_ptr needs the complete
// type to delete it.
MenuDispatcher::~MenuDispatcher() = default;

QAction* MenuDispatcher::Action(const QString& menu, const QString& item) const {
  auto found = actions_.find({menu, item});
  return found == actions_.end() ? nullptr : found->second.action.get();
}

void MenuDispatcher::SetHandler(const QString& menu, const QString& item, Handler handler) {
  auto found = actions_.find({menu, item});
  // An unknown pair is ignored without a report; no entry is created for it.
  if (found == actions_.end()) return;
  Entry& entry = found->second;
  QObject::disconnect(entry.connection);
  // HasHandler reads this connection, so an empty handler leaves the item reported as having none.
  entry.connection = {};
  if (handler) {
    // The handler may replace itself or destroy the dispatcher's owner: it runs from a copy.
    entry.connection =
        QObject::connect(entry.action.get(), &QAction::triggered, [handler = std::move(handler)] {
          Handler copy = handler;
          copy();
        });
  }
}

bool MenuDispatcher::HasHandler(const QString& menu, const QString& item) const {
  auto found = actions_.find({menu, item});
  return found != actions_.end() && static_cast<bool>(found->second.connection);
}

void MenuDispatcher::SetPreparer(const QString& menu, Preparer preparer) {
  preparers_[menu] = std::move(preparer);
}

bool MenuDispatcher::Choose(const QString& menu, const QString& item) const {
  // A connected handler implies an entry, so the Action result dereferenced below cannot be null.
  if (!HasHandler(menu, item)) return false;
  // As the menu would, but whatever the preparer last made of the item: a command of the
  // window's own (a test, the tray) is not refused by a menu shown earlier.
  emit Action(menu, item)->triggered(false);
  return true;
}

QMenu* MenuDispatcher::Build(const QString& menu, QWidget* parent) const {
  auto* built = new QMenu(menu, parent);
  built->setObjectName(menu);
  for (const QString& item : MenuItems(menu)) {
    if (item.isEmpty()) {
      built->addSeparator();
      continue;
    }
    QAction* action = Action(menu, item);
    // An earlier preparer may have disabled this shared action; without the reset it would stay
    // disabled in later menus.
    action->setEnabled(true);
    built->addAction(action);
  }
  auto preparer = preparers_.find(menu);
  // Runs after the loop so that the preparer finds every item already in the menu.
  if (preparer != preparers_.end() && preparer->second) preparer->second(*built);
  return built;
}

QMenu* MenuDispatcher::Popup(const QString& menu, QWidget* parent, const QPoint& globalPos) const {
  QMenu* built = Build(menu, parent);
  // popup returns at once, so the menu must delete itself on closing; the actions survive it,
  // being owned by actions_.
  built->setAttribute(Qt::WA_DeleteOnClose);
  built->popup(globalPos);
  return built;
}

}  // namespace qitong::ui

// The menus' item lists and the dispatch of chosen items to their handlers.
#include "ui/menu_dispatcher.h"

#include <QAction>
#include <QMenu>

namespace qitong::ui {

QStringList MenuItems(const QString& menu) {
  if (menu == kDiskMenu) {
    return {QStringLiteral("新建文件夹"),
            QStringLiteral("删除文件夹"),
            QString(),
            QStringLiteral("移动文件"),
            QStringLiteral("修改文件备注"),
            QStringLiteral("设置文件密码"),
            QStringLiteral("上传文件"),
            QStringLiteral("下载文件"),
            QString(),
            QStringLiteral("删除文件"),
            QString(),
            QStringLiteral("分享文件")};
  }
  if (menu == kDownloadingMenu) {
    return {QStringLiteral("新建任务"),     QString(),
            QStringLiteral("开始任务"),     QStringLiteral("停止任务"),
            QStringLiteral("删除任务"),     QString(),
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
    if (!action->isSeparator() && action->text() == item) return action;
  }
  return nullptr;
}

void MenuDispatcher::SetHandler(const QString& menu, const QString& item, Handler handler) {
  if (handler) {
    handlers_[{menu, item}] = std::move(handler);
  } else {
    handlers_.erase({menu, item});
  }
}

bool MenuDispatcher::HasHandler(const QString& menu, const QString& item) const {
  return handlers_.count({menu, item}) > 0;
}

void MenuDispatcher::SetPreparer(const QString& menu, Preparer preparer) {
  preparers_[menu] = std::move(preparer);
}

bool MenuDispatcher::Choose(const QString& menu, const QString& item) const {
  auto found = handlers_.find({menu, item});
  if (found == handlers_.end()) return false;
  // A copy: the handler may replace itself or destroy the dispatcher's owner.
  Handler handler = found->second;
  handler();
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
    QAction* action = built->addAction(item);
    // The texts hold no mnemonics; an "&" would be one.
    action->setIconVisibleInMenu(false);
    QObject::connect(action, &QAction::triggered, built,
                     [this, menu, item] { Choose(menu, item); });
  }
  auto preparer = preparers_.find(menu);
  if (preparer != preparers_.end() && preparer->second) preparer->second(*built);
  return built;
}

QMenu* MenuDispatcher::Popup(const QString& menu, QWidget* parent, const QPoint& globalPos) const {
  QMenu* built = Build(menu, parent);
  built->setAttribute(Qt::WA_DeleteOnClose);
  built->popup(globalPos);
  return built;
}

}  // namespace qitong::ui

// MoveFileWindow: the tree of move targets, read a level at a time, and the move on a double
// click.
#include "ui/move_file_window.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <optional>

#include "api/client.h"
#include "api/file_operations.h"
#include "ui/control_placement.h"
#include "ui/disk_browser.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

constexpr int kFolderIdRole = Qt::UserRole + 1;
constexpr int kTargetRole = Qt::UserRole + 2;
// The subfolders of the row have been read, or are being read.
constexpr int kReadRole = Qt::UserRole + 3;

// What the window reads when it opens: the service's targets, then the root's subfolders (only
// when there are targets to show).
struct OpeningRead {
  api::Result<std::vector<api::MoveTarget>> targets;
  std::optional<api::Result<std::vector<api::FolderPage::Entry>>> rootFolders;
};

}  // namespace

MoveFileWindow::MoveFileWindow(MainWindow& main)
    : DiskWindow(main, QStringLiteral("移动文件"), 300, 450) {
  setObjectName(QStringLiteral("MoveFileWindow"));
  setModal(false);
  // The tree fills the window above the row of buttons.
  超级列表框1 = Placed(new QTreeWidget(this), QStringLiteral("超级列表框1"), 0, 0, 300, 408);
  超级列表框1->setAccessibleName(QStringLiteral("目标文件夹"));
  超级列表框1->setHeaderHidden(true);
  超级列表框1->setColumnCount(1);
  超级列表框1->setRootIsDecorated(true);
  超级列表框1->setItemsExpandable(true);
  超级列表框1->setIndentation(20);
  超级列表框1->setIconSize(QSize(20, 20));
  超级列表框1->setSelectionMode(QAbstractItemView::SingleSelection);
  超级列表框1->setExpandsOnDoubleClick(false);
  超级列表框1->viewport()->installEventFilter(this);
  超级列表框1->installEventFilter(this);
  Layout().Add(超级列表框1, kAllEdges);
  // 确定 moves into the folder chosen, as a double click or Enter does; 取消 closes the window.
  按钮_确定 = Placed(new QPushButton(QStringLiteral("确定"), this), QStringLiteral("按钮_确定"), 108,
                    416, 88, 28);
  按钮_取消 = Placed(new QPushButton(QStringLiteral("取消"), this), QStringLiteral("按钮_取消"), 204,
                    416, 88, 28);
  按钮_确定->setAutoDefault(false);
  按钮_取消->setAutoDefault(false);
  Layout().Add(按钮_确定, kBottomRight);
  Layout().Add(按钮_取消, kBottomRight);
  connect(按钮_确定, &QPushButton::clicked, this, &MoveFileWindow::MoveToSelected);
  connect(按钮_取消, &QPushButton::clicked, this, &MoveFileWindow::reject);
  // 300 x 450 at first; a deep tree wants more room, and a shallow one may do with less.
  setMinimumSize(200, 200);
  connect(超级列表框1, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* row) { ReadSubfolders(*row); });
}

int MoveFileWindow::RowCount() const {
  int count = 0;
  for (QTreeWidgetItemIterator it(超级列表框1); *it != nullptr; ++it) {
    if (!RowFolderId(**it).empty()) ++count;
  }
  return count;
}

QTreeWidgetItem* MoveFileWindow::RowItem(int row) const {
  if (row < 0) return nullptr;
  for (QTreeWidgetItemIterator it(超级列表框1); *it != nullptr; ++it) {
    if (!RowFolderId(**it).empty() && row-- == 0) return *it;
  }
  return nullptr;
}

QTreeWidgetItem* MoveFileWindow::FolderRow(const std::string& folderId) const {
  for (QTreeWidgetItemIterator it(超级列表框1); *it != nullptr; ++it) {
    if (RowFolderId(**it) == folderId) return *it;
  }
  return nullptr;
}

QString MoveFileWindow::RowTitle(const QTreeWidgetItem& item) { return item.text(0); }

std::string MoveFileWindow::RowFolderId(const QTreeWidgetItem& item) {
  return item.data(0, kFolderIdRole).toByteArray().toStdString();
}

bool MoveFileWindow::IsTarget(const QTreeWidgetItem& item) {
  return item.data(0, kTargetRole).toBool();
}

QTreeWidgetItem* MoveFileWindow::AddRow(QTreeWidgetItem* parent, const QString& title,
                                        const std::string& folderId, bool target) {
  auto* item = parent == nullptr ? new QTreeWidgetItem(超级列表框1) : new QTreeWidgetItem(parent);
  item->setText(0, title);
  item->setToolTip(0, title);
  item->setIcon(0, FileTypeIcon(0));
  // The ID is kept as the service wrote it, never narrowed to a number.
  item->setData(0, kFolderIdRole, QByteArray::fromStdString(folderId));
  item->setData(0, kTargetRole, target);
  if (!target) {
    item->setFlags(Qt::ItemIsEnabled);
    item->setForeground(0, 超级列表框1->palette().brush(QPalette::Disabled, QPalette::Text));
    item->setToolTip(0, title + QStringLiteral("（文件不能移到这里）"));
  }
  // Whether a folder has subfolders is known once they have been read.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

void MoveFileWindow::ShowReadState(QTreeWidgetItem& row, const QString& text) {
  qDeleteAll(row.takeChildren());
  auto* state = new QTreeWidgetItem(&row);
  state->setText(0, text);
  state->setFlags(Qt::NoItemFlags);
}

void MoveFileWindow::ShowSubfolders(QTreeWidgetItem& row,
                                    const std::vector<api::FolderPage::Entry>& folders) {
  qDeleteAll(row.takeChildren());
  row.setData(0, kReadRole, true);
  for (const api::FolderPage::Entry& folder : folders) {
    AddRow(&row, ToQString(folder.Name), folder.Id, targets_.count(folder.Id) > 0);
  }
  if (folders.empty()) row.setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void MoveFileWindow::OnOpened() {
  const std::optional<api::DiskRow> row = ContextRow();
  if (!row || row->IsFolder()) {
    reject();
    return;
  }
  SetTag(this, row->Id);
  const std::string fileId = row->Id;
  api::Client* client = &Main().Client();
  RunRequest(
      nullptr,
      [fileId, client] {
        OpeningRead read{client->MoveTargets(fileId), std::nullopt};
        if (read.targets && !read.targets->empty()) read.rootFolders = client->Subfolders("-1");
        return read;
      },
      [this](const OpeningRead& read) {
        root_ = AddRow(nullptr, QStringLiteral("根目录"), "-1", true);
        // Without the service's list the root is still a target.
        if (read.targets) {
          for (const api::MoveTarget& target : *read.targets) targets_.insert(target.Id);
        }
        if (read.rootFolders && *read.rootFolders) {
          ShowSubfolders(*root_, **read.rootFolders);
        } else {
          // No tree to show: the service's folders as it lists them, under the root.
          root_->setData(0, kReadRole, true);
          if (read.targets) {
            for (const api::MoveTarget& target : *read.targets) {
              AddRow(root_, ToQString(target.Name), target.Id, true)
                  ->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            }
          }
          if (root_->childCount() == 0) {
            root_->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
          }
        }
        root_->setExpanded(true);
        超级列表框1->setCurrentItem(root_, 0, QItemSelectionModel::NoUpdate);
      });
}

void MoveFileWindow::ReadSubfolders(QTreeWidgetItem& row) {
  const std::string folderId = RowFolderId(row);
  if (folderId.empty() || row.data(0, kReadRole).toBool()) return;
  row.setData(0, kReadRole, true);
  ShowReadState(row, QStringLiteral("正在读取…"));
  api::Client* client = &Main().Client();
  RunInBackground(
      this, [folderId, client] { return client->Subfolders(folderId); },
      [this, folderId](const api::Result<std::vector<api::FolderPage::Entry>>& folders) {
        QTreeWidgetItem* row = FolderRow(folderId);
        if (row == nullptr) return;
        if (folders) {
          ShowSubfolders(*row, *folders);
        } else {
          // Read again when the row is opened again. The row closes, so the note under it is
          // out of sight: the toast says it once.
          row->setData(0, kReadRole, false);
          const QString failed =
              QStringLiteral("没有读出子文件夹：") + FailureText(folders.Error());
          ShowReadState(*row, failed);
          row->setExpanded(false);
          ShowToast(0, 0, failed);
        }
        emit SubfoldersShown(ToQString(folderId));
      });
}

bool MoveFileWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == 超级列表框1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* click = static_cast<QMouseEvent*>(event);
    // A double click on empty space selects nothing, whatever was selected before.
    if (超级列表框1->itemAt(click->position().toPoint()) == nullptr) {
      超级列表框1->clearSelection();
    }
    // After the list has handled the click itself (the press selects the row).
    QMetaObject::invokeMethod(this, &MoveFileWindow::MoveToSelected, Qt::QueuedConnection);
  }
  if (watched == 超级列表框1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      MoveToSelected();
      return true;
    }
  }
  return DiskWindow::eventFilter(watched, event);
}

void MoveFileWindow::MoveToSelected() {
  if (Busy()) return;
  setEnabled(false);
  const QList<QTreeWidgetItem*> selected = 超级列表框1->selectedItems();
  if (selected.isEmpty() || !IsTarget(*selected.front())) {
    setEnabled(true);
    return;
  }
  const std::string target = RowFolderId(*selected.front());
  const QString targetName = RowTitle(*selected.front());
  const std::string fileId = Tag(this);
  api::Client* client = &Main().Client();
  RunRequest(
      nullptr, [target, fileId, client] { return client->MoveFile(target, fileId); },
      [this, targetName](const api::Result<api::Done>& moved) {
        Main().Disk().Refresh();
        // The service's message, whether it moved the file or not, and where it was to go.
        ShowToast(0, 0,
                  QStringLiteral("%1（目标文件夹：%2）")
                      .arg(moved ? DoneText(*moved) : FailureText(moved.Error()), targetName));
        close();
      });
}

}  // namespace qitong::ui

// MoveFileWindow: the list of move targets and the move on a double click.
#include "ui/move_file_window.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>

#include "api/client.h"
#include "api/file_operations.h"
#include "ui/disk_browser.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

constexpr int kFolderIdRole = Qt::UserRole + 1;

}  // namespace

MoveFileWindow::MoveFileWindow(MainWindow& main)
    : DiskWindow(main, QStringLiteral("移动文件"), 300, 450) {
  setObjectName(QStringLiteral("MoveFileWindow"));
  setModal(false);
  超级列表框1 = new QTreeWidget(this);
  超级列表框1->setObjectName(QStringLiteral("超级列表框1"));
  超级列表框1->setGeometry(0, 0, 300, 450);
  超级列表框1->setHeaderHidden(true);
  超级列表框1->setColumnCount(1);
  超级列表框1->setRootIsDecorated(false);
  超级列表框1->setItemsExpandable(false);
  超级列表框1->setIndentation(24);
  超级列表框1->setIconSize(QSize(20, 20));
  超级列表框1->setSelectionMode(QAbstractItemView::SingleSelection);
  超级列表框1->setExpandsOnDoubleClick(false);
  超级列表框1->viewport()->installEventFilter(this);
}

int MoveFileWindow::RowCount() const { return root_ == nullptr ? 0 : 1 + root_->childCount(); }

QTreeWidgetItem* MoveFileWindow::RowItem(int row) const {
  if (root_ == nullptr || row < 0 || row >= RowCount()) return nullptr;
  return row == 0 ? root_ : root_->child(row - 1);
}

QString MoveFileWindow::RowTitle(const QTreeWidgetItem& item) { return item.text(0); }

std::string MoveFileWindow::RowFolderId(const QTreeWidgetItem& item) {
  return item.data(0, kFolderIdRole).toByteArray().toStdString();
}

QTreeWidgetItem* MoveFileWindow::AddRow(const QString& title, const std::string& folderId) {
  auto* item = root_ == nullptr ? new QTreeWidgetItem(超级列表框1) : new QTreeWidgetItem(root_);
  item->setText(0, title);
  item->setIcon(0, FileTypeIcon(0));
  // The ID is kept as the service wrote it, never narrowed to a number.
  item->setData(0, kFolderIdRole, QByteArray::fromStdString(folderId));
  return item;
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
      nullptr, [fileId, client] { return client->MoveTargets(fileId); },
      [this](const api::Result<std::vector<api::MoveTarget>>& targets) {
        root_ = AddRow(QStringLiteral("根目录"), "-1");
        // Without the service's list the root is still a target.
        if (targets) {
          for (const api::MoveTarget& target : *targets) AddRow(ToQString(target.Name), target.Id);
        }
        超级列表框1->expandAll();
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
  return DiskWindow::eventFilter(watched, event);
}

void MoveFileWindow::MoveToSelected() {
  if (Busy()) return;
  setEnabled(false);
  const QList<QTreeWidgetItem*> selected = 超级列表框1->selectedItems();
  if (selected.isEmpty()) {
    setEnabled(true);
    return;
  }
  const std::string target = RowFolderId(*selected.front());
  const std::string fileId = Tag(this);
  api::Client* client = &Main().Client();
  RunRequest(
      nullptr, [target, fileId, client] { return client->MoveFile(target, fileId); },
      [this](const api::Result<api::Done>& moved) {
        Main().Disk().Refresh();
        // The service's message, whether it moved the file or not.
        ShowToast(0, 0, moved ? DoneText(*moved) : FailureText(moved.Error()));
        close();
      });
}

}  // namespace qitong::ui

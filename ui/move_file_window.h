// MoveFileWindow: "移动文件", which shows the account's folders as a tree and moves a file to the
// folder double-clicked.
#pragma once

#include <QString>

#include <set>
#include <string>
#include <vector>

#include "api/folder_listing.h"
#include "ui/disk_window.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qitong::ui {

// 300 x 450 at first and resizable, not modal, owned by the main window; the tree 超级列表框1
// fills it above the buttons 确定 (按钮_确定: moves into the selected row, as a double click does)
// and 取消 (按钮_取消: closes the window). When first shown it takes the file of the context row (its ID goes into the window's
// tag), asks the service for the folders the file can be moved to, and reads the subfolders of
// the root: the tree shows "根目录" (folder ID -1) with the root's folders under it, and a folder's
// subfolders are read when it is first opened (when they cannot be read, the folder closes over a
// row that says why, a toast says it too, and the next opening reads again). Each row carries its
// folder ID as the service wrote it. The rows the file can go to are the root and the folders the
// service offers; any other folder (the one that holds the file) is shown greyed and cannot be
// selected, but opens like the others. When the subfolders of the root cannot be read, the
// service's folders stand under the root as one flat list; when the service offers none, the root
// stands alone.
//
// A double click on a row (or Enter on the selected row) disables the window, moves the file
// there (the root is sent as -1), refreshes the disk list, shows the answer's "info" as a toast
// with the target folder's name ("移动成功（目标文件夹：根目录）") and closes the window. A double click where no row is selected does nothing and leaves the
// window enabled. Without a file in the context row the window closes at once.
class MoveFileWindow : public DiskWindow {
  Q_OBJECT
 public:
  explicit MoveFileWindow(MainWindow& main);

  QTreeWidget* 超级列表框1;
  QPushButton* 按钮_确定;
  QPushButton* 按钮_取消;

  // The folder rows read so far, from the top as the tree shows them with every row open (the
  // root row first); rows that only say a read is under way or failed are not counted.
  int RowCount() const;
  QTreeWidgetItem* RowItem(int row) const;
  // The row of folder `folderId` among those read; nullptr when none.
  QTreeWidgetItem* FolderRow(const std::string& folderId) const;
  // Title and folder ID (the item value) of a row.
  static QString RowTitle(const QTreeWidgetItem& item);
  static std::string RowFolderId(const QTreeWidgetItem& item);
  // True for a row the file can be moved to.
  static bool IsTarget(const QTreeWidgetItem& item);

  // The handler of a double click on the list: moves the file to the selected row.
  void MoveToSelected();

 signals:
  // The subfolders of the row of `folderId` have been read and stand under it (or the row says
  // that they could not be read).
  void SubfoldersShown(const QString& folderId);

 protected:
  void OnOpened() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* AddRow(QTreeWidgetItem* parent, const QString& title,
                          const std::string& folderId, bool target);
  // Puts `folders` under `row` in place of what stood there.
  void ShowSubfolders(QTreeWidgetItem& row, const std::vector<api::FolderPage::Entry>& folders);
  // Reads the subfolders of `row` unless they have been read or are being read.
  void ReadSubfolders(QTreeWidgetItem& row);
  // A row under `row` that is no folder: what the read of its subfolders is doing.
  void ShowReadState(QTreeWidgetItem& row, const QString& text);

  QTreeWidgetItem* root_ = nullptr;
  std::set<std::string> targets_;
};

}  // namespace qitong::ui

// MoveFileWindow: "移动文件", which lists the folders a file can be moved to and moves it there
// with a double click.
#pragma once

#include <QString>

#include "ui/disk_window.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qitong::ui {

// 300 x 450, not modal, owned by the main window; the list 超级列表框1 fills it. When first shown
// it takes the file of the context row (its ID goes into the window's tag) and lists the targets:
// "根目录" (folder ID -1) first, then the folders the service offers, each carrying its folder ID
// as the service wrote it. A double click on a row disables the window, moves the file there
// (the root is sent as -1), refreshes the disk list, shows the answer's "info" as a toast and
// closes the window. A double click where no row is selected does nothing and leaves the window
// enabled. Without a file in the context row the window closes at once.
class MoveFileWindow : public DiskWindow {
  Q_OBJECT
 public:
  explicit MoveFileWindow(MainWindow& main);

  QTreeWidget* 超级列表框1;

  // The rows of the list from the top (the root row, then the targets).
  int RowCount() const;
  QTreeWidgetItem* RowItem(int row) const;
  // Title and folder ID (the item value) of a row.
  static QString RowTitle(const QTreeWidgetItem& item);
  static std::string RowFolderId(const QTreeWidgetItem& item);

  // The handler of a double click on the list: moves the file to the selected row.
  void MoveToSelected();

 protected:
  void OnOpened() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* AddRow(const QString& title, const std::string& folderId);

  QTreeWidgetItem* root_ = nullptr;
};

}  // namespace qitong::ui

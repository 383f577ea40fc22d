// NewTaskWindow: "新建任务", where pasted share links and download addresses are parsed into
// files, reviewed and added to the download list.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

#include "share/task_row.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qitong::net {
class AbortToken;
}

namespace qitong::ui {

class MainWindow;

// 380 x 510 at (50, 50) at first, resizable (the list and its "文件名" column take the room),
// modal, owned by the main window; GUI thread only. Created with the clipboard's text in
// 编辑框_任务地址 and the main window's fixed download location in 编辑框_储存位置.
//
// "解析" empties the list and parses the text off the GUI thread (ParseTaskText); each file is
// listed, ticked, as soon as it is made, while the window keeps working. A link that failed
// (TaskRow::FailureText) is listed too, dimmed, with its reason in "大小" (its link in "文件名"
// when it has no name of its own); it cannot be ticked or renamed, and is never added. Meanwhile
// the button reads "停止解析" and stops the parse when pressed (the files listed so far stay), and
// "加入下载列表" waits. Closing the window stops a parse. A parse of a text that holds no link
// ends with a toast that says so.
//
// The list 超级列表框1 has the columns "文件名" 200, "类型" 50, "大小" 80 and the hidden
// "文件外链", "文件密码", "文件直链". A file's name can be edited in place (double click or F2);
// its "类型" then becomes the extension of the new name. "..." chooses the storage folder; a
// folder that is no directory is refused with "该位置不能进行保存\r\n" + folder.
//
// "加入下载列表" appends every ticked file, in list order, to the download list as "等待下载"
// with the storage folder (given a final "/"), rewrites the caption of page 1 and closes the
// window, also when nothing was ticked. With 选择框_文件夹子目录 ticked (the default), a file
// of a shared folder is saved in a subfolder of the storage folder named after the shared
// folder (made safe as a file name: transfer::SafeFolderName), made when it is missing.
class NewTaskWindow : public QDialog {
  Q_OBJECT
 public:
  explicit NewTaskWindow(MainWindow& main);
  ~NewTaskWindow() override;

  QPlainTextEdit* 编辑框_任务地址;
  QPushButton* 按钮_解析;
  QTreeWidget* 超级列表框1;
  QLineEdit* 编辑框_储存位置;
  QPushButton* 按钮_选择储存目录;
  QPushButton* 按钮_加入下载列表;
  QCheckBox* 选择框_文件夹子目录;

  bool Parsing() const { return parsing_; }

  // The rows of the list as they stand (name as edited, tick as set).
  std::vector<share::TaskRow> Rows() const;

 signals:
  // A file has been listed (tests and screenshots follow the parse with it).
  void RowListed(int row);
  // A parse has ended, whole or stopped.
  void ParseFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 public slots:
  void reject() override;

 private:
  void LayOut();
  void ParseOrStop();
  void AppendRow(const share::TaskRow& row);
  void ShowFailure(QTreeWidgetItem& item, const share::TaskRow& row);
  void OnItemChanged(QTreeWidgetItem* item, int column);
  void ChooseFolder();
  void AddToDownloadList();
  void StopParse();

  MainWindow& main_;
  bool parsing_ = false;
  std::shared_ptr<net::AbortToken> cancel_;
};

}  // namespace qitong::ui

// TabControl: a tab strip with pages whose controls are placed in the tab control's own
// coordinates, the way the main window's 选择夹_网盘 lays them out.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QTabBar;

namespace qitong::ui {

// The strip is kStripHeight pixels high at the top. Every page covers the whole control, so a
// control placed on a page at (x, y) sits at (x, y) of the tab control too; the strip stays on
// top of the pages. Only the current page is shown. GUI thread only.
class TabControl : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kStripHeight = 20;

  explicit TabControl(QWidget* parent = nullptr);

  // Appends a page with the caption; returns the page widget (owned by the control).
  QWidget* AddPage(const QString& caption);
  int Count() const { return static_cast<int>(pages_.size()); }
  QWidget* Page(int index) const;

  void SetTabText(int index, const QString& caption);
  QString TabText(int index) const;

  int CurrentIndex() const;
  void SetCurrentIndex(int index);

  QTabBar* TabBar() const { return bar_; }

 signals:
  void CurrentChanged(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowCurrentPage();

  QTabBar* bar_;
  std::vector<QWidget*> pages_;
};

}  // namespace qitong::ui

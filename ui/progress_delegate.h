// ProgressDelegate: draws the 下载进度 column as a progress bar that keeps the cell's text.
#pragma once

#include <QStyledItemDelegate>

namespace qitong::ui {

// A cell whose ItemRole::kRaw value is a fraction 0..1 is drawn as a progress bar with its bar
// text (ItemRole::kBarText: "45.5%", "100%") on it; the figures of a running transfer
// (ItemRole::kBarFigures: speed, time left) follow the bar when the column is wide enough for
// both, and are left to the tooltip otherwise. A cell without a fraction (waiting, failed, a
// length the server did not announce) is drawn as plain text, as any other cell.
class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace qitong::ui

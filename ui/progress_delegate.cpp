// ProgressDelegate: the progress column drawn as a bar with its text.
#include "ui/progress_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

#include <algorithm>
#include <cmath>

#include "ui/item_list_model.h"

namespace qitong::ui {

// Paints a cell in two layers when its raw value is a double: first the ordinary item background,
// emptied of text, then a progress bar over it. Figures go to the right of the bar only if both
// fit. Everything is read from the index at each paint, so no state is kept between calls.
void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QVariant fraction = index.data(ItemRole::kRaw);
  // The type must be exactly double: a 1 stored as an integer is drawn as text, not as a full bar.
  if (!fraction.isValid() || fraction.typeId() != QMetaType::Double) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The selection stays visible behind the bar.
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // initStyleOption has filled in the display text, which would otherwise show around the bar.
  background.text.clear();
  QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

  const QVariant ownBarText = index.data(ItemRole::kBarText);
  const QString barText =
      ownBarText.isValid() ? ownBarText.toString() : index.data(Qt::DisplayRole).toString();
  const QString figures = index.data(ItemRole::kBarFigures).toString();
  QRect barRect = option.rect.adjusted(1, 2, -1, -2);
  if (!figures.isEmpty()) {
    // The bar keeps a readable width; the figures take what is left on its right.
    constexpr int kBarWidth = 96;
    const int figuresWidth = option.fontMetrics.horizontalAdvance(figures) + 8;
    // Figures 60 pixels wide need 96 + 68 = 164, so a cell of at least 166 after the margins.
    if (barRect.width() >= kBarWidth + figuresWidth) {
      const QRect figuresRect(barRect.left() + kBarWidth + 6, option.rect.top(),
                              barRect.width() - kBarWidth - 6, option.rect.height());
      barRect.setWidth(kBarWidth);
      painter->save();
      painter->setPen(option.palette.color(option.state & QStyle::State_Selected
                                               ? QPalette::HighlightedText
                                               : QPalette::Text));
      painter->drawText(figuresRect, Qt::AlignLeft | Qt::AlignVCenter, figures);
      painter->restore();
    }
  }
  QStyleOptionProgressBar bar;
  bar.rect = barRect;
  bar.state = option.state | QStyle::State_Horizontal;
  bar.direction = option.direction;
  bar.fontMetrics = option.fontMetrics;
  bar.palette = option.palette;
  bar.minimum = 0;
  bar.maximum = 1000;
  // 0.455 becomes 455 of 1000; values outside 0..1 are clamped to an empty or full bar.
  bar.progress = static_cast<int>(std::lround(std::clamp(fraction.toDouble(), 0.0, 1.0) * 1000));
  bar.text = barText;
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
}

}  // namespace qitong::ui

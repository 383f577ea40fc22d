// AnchorLayout: the designed places moved and stretched with the window's edges.
#include "ui/anchor_layout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace qitong::ui {

namespace {

// One direction of PlaceIn: the start and the length of a control along it.
void Follow(int& start, int& length, bool first, bool second, int growth) {
  if (first && second) {
    length += growth;
  } else if (second) {
    start += growth;
  } else if (!first) {
    start += growth / 2;
  }
}

}  // namespace

AnchorLayout::AnchorLayout(QWidget* window, QSize designSize)
    : QLayout(window), designSize_(designSize) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  setSizeConstraint(QLayout::SetNoConstraint);
}

AnchorLayout::~AnchorLayout() {
  for (const Entry& entry : entries_) delete entry.item;
}

void AnchorLayout::Add(QWidget* control, Anchors anchors) {
  addChildWidget(control);
  entries_.push_back({new QWidgetItem(control), control->geometry(), anchors});
  invalidate();
}

void AnchorLayout::SetPlace(QWidget* control, const QRect& place) {
  for (Entry& entry : entries_) {
    if (entry.item->widget() == control) entry.place = place;
  }
  PlaceAll();
}

void AnchorLayout::SetDesignSize(QSize size) {
  designSize_ = size;
  invalidate();
  PlaceAll();
}

QRect AnchorLayout::PlaceIn(const QRect& place, Anchors anchors, QSize design, QSize size) {
  int x = place.x();
  int y = place.y();
  int width = place.width();
  int height = place.height();
  Follow(x, width, anchors.testFlag(Anchor::kLeft), anchors.testFlag(Anchor::kRight),
         size.width() - design.width());
  Follow(y, height, anchors.testFlag(Anchor::kTop), anchors.testFlag(Anchor::kBottom),
         size.height() - design.height());
  return QRect(x, y, std::max(0, width), std::max(0, height));
}

void AnchorLayout::addItem(QLayoutItem* item) {
  const QRect place = item->widget() != nullptr ? item->widget()->geometry() : item->geometry();
  entries_.push_back({item, place, kTopLeft});
  invalidate();
}

int AnchorLayout::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* AnchorLayout::itemAt(int index) const {
  return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index) {
  if (index < 0 || index >= entries_.size()) return nullptr;
  QLayoutItem* item = entries_[index].item;
  entries_.removeAt(index);
  invalidate();
  return item;
}

QSize AnchorLayout::sizeHint() const { return designSize_; }

QSize AnchorLayout::minimumSize() const { return designSize_; }

void AnchorLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  PlaceAll();
}

void AnchorLayout::PlaceAll() {
  QWidget* window = parentWidget();
  if (window == nullptr) return;
  // The window's own size rather than the last rectangle given: a place changed before the
  // layout was first activated stands right as well.
  const QSize size = window->size();
  for (const Entry& entry : entries_) {
    const QRect placed = PlaceIn(entry.place, entry.anchors, designSize_, size);
    // Directly on the widget: QWidgetItem leaves hidden widgets where they were.
    if (QWidget* control = entry.item->widget()) {
      control->setGeometry(placed);
    } else {
      entry.item->setGeometry(placed);
    }
  }
}

}  // namespace qitong::ui

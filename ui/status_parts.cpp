// StatusParts: four labels placed side by side at the widths they are given.
#include "ui/status_parts.h"

#include <QLabel>

#include <algorithm>

namespace qitong::ui {

// Shows a fixed row of labels as a status strip. The constructor creates the labels as children of
// the frame, and parts_ merely points at them. Widths and geometry are kept apart: SetPartWidths
// stores the requested widths in widths_, and PlaceParts turns them into label positions, both
// then and after every resize.
StatusParts::StatusParts(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  for (int i = 0; i < kPartCount; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("part%1").arg(i));
    label->setTextFormat(Qt::PlainText);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(3, 0, 3, 0);
    parts_[static_cast<std::size_t>(i)] = label;
  }
}

void StatusParts::SetPartText(int part, const QString& text) {
  if (part < 0 || part >= kPartCount) return;
  parts_[static_cast<std::size_t>(part)]->setText(text);
}

QString StatusParts::PartText(int part) const {
  if (part < 0 || part >= kPartCount) return {};
  return parts_[static_cast<std::size_t>(part)]->text();
}

void StatusParts::SetPartTip(int part, const QString& tip) {
  if (part < 0 || part >= kPartCount) return;
  parts_[static_cast<std::size_t>(part)]->setToolTip(tip);
}

QString StatusParts::PartTip(int part) const {
  if (part < 0 || part >= kPartCount) return {};
  return parts_[static_cast<std::size_t>(part)]->toolTip();
}

void StatusParts::SetPartWidths(const std::array<int, kPartCount>& widths) {
  for (int i = 0; i < kPartCount; ++i) {
    widths_[static_cast<std::size_t>(i)] = std::max(0, widths[static_cast<std::size_t>(i)]);
  }
  PlaceParts();
}

// Returns the stored request, not the label's real width, which may be larger for the last part.
int StatusParts::PartWidth(int part) const {
  if (part < 0 || part >= kPartCount) return 0;
  return widths_[static_cast<std::size_t>(part)];
}

void StatusParts::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PlaceParts();
}

void StatusParts::PlaceParts() {
  int x = 0;
  for (int i = 0; i < kPartCount; ++i) {
    int width = widths_[static_cast<std::size_t>(i)];
    // With widths 100, 80, 60 and 50 in a frame 400 wide, x is 240 here, so the last label gets
    // 160. In a frame 250 wide it keeps its 50 and runs past the right edge.
    if (i == kPartCount - 1) width = std::max(width, this->width() - x);
    QLabel* label = parts_[static_cast<std::size_t>(i)];
    label->setGeometry(x, 0, width, height());
    label->setVisible(width > 0);
    x += width;
  }
}

}  // namespace qitong::ui

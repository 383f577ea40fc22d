// Toast: 12-point white text on a dark rounded note, shown without taking the focus.
#include "ui/toast.h"

#include <QFont>

namespace qitong::ui {

// Shows a short text in a window that does not take the focus, then hides it by timer or on a
// click. One object is reused: each ShowAt replaces text and position.
Toast::Toast(QWidget* parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("气球提示框1"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setMargin(8);
  QFont toastFont = font();
  toastFont.setPointSize(12);
  setFont(toastFont);
  setStyleSheet(QStringLiteral(
      "QLabel { color: #ffffff; background-color: #333333; border: 1px solid #222222;"
      " border-radius: 4px; }"));
  hideTimer_.setSingleShot(true);
  connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

void Toast::ShowAt(const QPoint& topLeft, const QString& text) {
  QString shown = text;
  // Only the displayed copy gets plain line feeds; lastText_ and the Shown signal carry the text
  // as passed in.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  setText(shown);
  adjustSize();
  move(topLeft);
  lastText_ = text;
  lastPosition_ = topLeft;
  show();
  raise();
  // Starting a running timer restarts it, so a new toast gets its full time.
  hideTimer_.start(kShowMs);
  emit Shown(text, topLeft);
}

void Toast::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  hide();
}

}  // namespace qitong::ui

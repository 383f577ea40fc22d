// Named and placed controls: the two steps every window takes for each of its controls, which
// keep the control names and places the windows are described with.
#pragma once

#include <QString>

namespace qitong::ui {

// Gives `widget` its control name (its objectName) and returns it, for use in an assignment.
template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

// Names `widget` and puts it at (x, y) in its parent's client area with the given size.
template <typename Widget>
Widget* Placed(Widget* widget, const QString& name, int x, int y, int width, int height) {
  Named(widget, name)->setGeometry(x, y, width, height);
  return widget;
}

}  // namespace qitong::ui

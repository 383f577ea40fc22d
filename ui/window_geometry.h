// Window geometry kept in the configuration file: where each top-level window stood and how
// large it was, so that it opens there again.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace qitong::ui {

// Section of the configuration file that holds the geometries, keyed by the windows' object
// names. A value is "left,top,width,height" in decimal: the left and top of the window's frame
// and the size of its client area.
inline constexpr const char* kWindowGeometrySection = "窗口位置";

// Stores the window's present geometry under its object name. Nothing is stored for a window
// without a name or one that is minimised or maximised (its normal geometry is not known).
void StoreWindowGeometry(const QWidget& window);

// Moves and resizes the window to its stored geometry (when the value is four numbers with a
// positive size), brought onto the screen it would be on: the size no smaller than the window's
// minimum and no larger than its maximum or the screen's usable area, the window moved (never
// resized for it) so that all of it lies inside. True when a stored geometry was applied; the
// window is left as it is otherwise.
bool RestoreWindowGeometry(QWidget& window);

// `rect` brought into `available` (the work area of a screen): its size no smaller than
// `minimum` and no larger than `maximum` or the area, then moved (never resized for it) so that
// all of it lies inside. Pure.
QRect FitIntoArea(const QRect& rect, const QRect& available, QSize minimum,
                  QSize maximum = QSize(16777215, 16777215));  // Qt's largest widget size

}  // namespace qitong::ui

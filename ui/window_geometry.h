// Window geometry kept in the configuration file: where each top-level window stood and how
// large it was, so that it opens there again.
#pragma once

#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace qitong::ui {

// Section of the configuration file that holds the geometries, keyed by the windows' object
// names. A value is "left,top,width,height" in decimal: the left and top of the window's frame
// and the size of its client area.
inline constexpr const char* kWindowGeometrySection = "窗口位置";

// The geometry stored for the window named `objectName`; nullopt when none is stored or the
// value is not four numbers with a positive size.
std::optional<QRect> StoredWindowGeometry(const QString& objectName);

// Stores the window's present geometry under its object name. Nothing is stored for a window
// without a name or one that is minimised or maximised (its normal geometry is not known).
void StoreWindowGeometry(const QWidget& window);

// `stored` brought onto `available` (the usable part of a screen): the size no smaller than
// `minimum` and no larger than `maximum` or the available area, the window moved (never
// resized for it) so that all of it lies inside.
QRect ClampToScreen(const QRect& stored, const QRect& available, QSize minimum, QSize maximum);

// Moves and resizes the window to its stored geometry, clamped to the screen it would be on.
// True when a stored geometry was applied; the window is left as it is otherwise.
bool RestoreWindowGeometry(QWidget& window);

}  // namespace qitong::ui

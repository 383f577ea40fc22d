// Colours that say something (a failure) taken to fit the palette they are shown on.
#pragma once

#include <QColor>
#include <QPalette>

namespace qitong::ui {

// The red of a failed row or an unusable size, readable on the palette's base colour: a dark red
// on a light list, a light red on a dark one.
QColor FailureColour(const QPalette& palette);

}  // namespace qitong::ui

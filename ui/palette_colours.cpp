// The failure colour chosen by the lightness of the list behind it.
#include "ui/palette_colours.h"

namespace qitong::ui {

QColor FailureColour(const QPalette& palette) {
  const bool darkList = palette.color(QPalette::Active, QPalette::Base).lightness() < 128;
  return darkList ? QColor(0xff, 0x8a, 0x80) : QColor(0xa0, 0x10, 0x10);
}

}  // namespace qitong::ui

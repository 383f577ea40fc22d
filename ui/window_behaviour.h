// What every window of the program does alike, done in one place for all of them: geometry
// remembered between openings, read-only fields that look read-only, and names for assistive
// technology on fields that a label describes.
#pragma once

namespace qitong::ui {

// Installs the behaviour for the whole application (once; later calls do nothing). Needs the
// application object. GUI thread only. From then on:
// - A top-level window whose object name ends in "Window" (except the main window, which keeps
//   its own placement) is moved and sized to its stored geometry (window_geometry.h) when it is
//   first shown, and its geometry is stored when it is hidden or closed.
// - A read-only QLineEdit, QPlainTextEdit or QTextEdit takes the window's background colour
//   instead of the field colour (again when the desktop's or the window's colours change), and
//   its text can be selected with the keyboard; made editable again it gets the normal look
//   back.
// - When a window is first shown, every field (edit box, spin box, combo box, list) that has
//   no accessible name and no label as buddy gets as buddy the label that stands just left of
//   it on the same line or just above it, so that assistive technology reads the label's text
//   as the field's name.
void InstallWindowBehaviour();

}  // namespace qitong::ui

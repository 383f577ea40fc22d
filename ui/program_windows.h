// Opening the program's top-level windows, and ending the program when the last one is gone.
#pragma once

class QWidget;

namespace qitong::ui {

class LoginWindow;
class MainWindow;

// Opens the login window (Part of start-up and logout): non-modal, without owner. Returns it.
LoginWindow* OpenLoginWindow();

// Opens the main window, non-modal, without owner. Returns it.
MainWindow* OpenMainWindow();

// Counts `window` among the program's windows: when the last counted window has been destroyed,
// the event loop is asked to end. (A hidden main window still counts: the program lives in the
// tray until the window is destroyed.) GUI thread only.
void TrackProgramWindow(QWidget* window);

// Number of counted windows that exist.
int ProgramWindowCount();

}  // namespace qitong::ui

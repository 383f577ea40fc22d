// Opening the program's top-level windows, and ending the program when the last one is gone.
#pragma once

class QWidget;

namespace qitong::api {
class Client;
}

namespace qitong::ui {

class LoginWindow;
class MainWindow;

// Opens the login window (at start-up and after a logout): non-modal, without owner, working
// with `client`. Returns it.
LoginWindow* OpenLoginWindow(api::Client& client);

// Opens the main window for the session of `client`, non-modal, without owner. Returns it.
MainWindow* OpenMainWindow(api::Client& client);

// Counts `window` among the program's windows: when the last counted window has been destroyed,
// the event loop is asked to end. (A hidden main window still counts: the program lives in the
// tray until the window is destroyed.) GUI thread only.
void TrackProgramWindow(QWidget* window);

// Number of counted windows that exist.
int ProgramWindowCount();

}  // namespace qitong::ui

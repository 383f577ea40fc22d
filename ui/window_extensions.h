// The one place where the windows opened from the main window are plugged into it.
#pragma once

namespace qitong::ui {

class MainWindow;

// Called once by every new MainWindow at the end of its creation: installs the behaviour common
// to all windows (window_behaviour.h) when it is not yet installed, the window hooks
// (MainWindow::Hooks()) and the handlers and preparers of the transfer lists' menus
// (MainWindow::Menus()) that other windows implement.
void ExtendMainWindow(MainWindow& window);

}  // namespace qitong::ui

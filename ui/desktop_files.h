// Showing local files to the user through the desktop: a file in its folder (selected where the
// desktop can), a folder, a file opened with its application.
#pragma once

#include <QString>

#include <functional>
#include <string>

namespace qitong::ui {

// Paths are the system's texts (code page 936, "/" separators). GUI thread only. None of these
// waits for the desktop: a file manager that is slow to start never freezes the window.

// Shows the folder that holds `path` with the item selected: through the desktop's file-manager
// interface (org.freedesktop.FileManager1.ShowItems on the session bus) where it answers, else
// by opening that folder. False, with nothing done, when `path` does not exist.
bool RevealInFolder(const std::string& path);

// Opens a file with its application, or a folder in the file manager. False, with nothing done,
// when `path` does not exist.
bool OpenLocalPath(const std::string& path);

// Replaces what the two routines above hand to the desktop (tests record the requests instead):
// `action` is "reveal" or "open", `path` the local path. An empty function restores the desktop.
void SetDesktopForTesting(std::function<void(const QString& action, const QString& path)> desktop);

}  // namespace qitong::ui

// Showing local files to the user through the desktop: a file in its folder (selected where the
// desktop can), a folder, a file opened with its application.
#pragma once

#include <QString>

#include <functional>
#include <string>

namespace qitong::ui {

// Paths are the system's texts (code page 936, "/" separators). GUI thread only. None of these
// waits for the desktop: a file manager that is slow to start never freezes the window.
//
// `refused` runs on the GUI thread when the desktop could not show the path (no file manager,
// no application for the file); it may run after the call has returned (the file manager is
// asked over the session bus first). An empty function ignores a refusal.

// Shows the folder that holds `path` with the item selected: through the desktop's file-manager
// interface (org.freedesktop.FileManager1.ShowItems on the session bus) where it answers, else
// by opening that folder. False, with nothing done, when `path` does not exist.
bool RevealInFolder(const std::string& path, std::function<void()> refused = {});

// Opens a file with its application, or a folder in the file manager. False, with nothing done,
// when `path` does not exist.
bool OpenLocalPath(const std::string& path, std::function<void()> refused = {});

// Replaces what the two routines above hand to the desktop (tests record the requests instead):
// `action` is "reveal" or "open", `path` the local path; the function answers whether the
// desktop took the request (false: as a desktop without a handler). An empty function restores
// the desktop.
void SetDesktopForTesting(std::function<bool(const QString& action, const QString& path)> desktop);

}  // namespace qitong::ui

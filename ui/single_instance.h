// One instance of the program per user session: the marker that a first instance holds, and the
// request with which a second one raises the first one's window.
#pragma once

#include <QString>

class QWidget;

namespace qitong::ui {

// The marker's name.
inline const QString kInstanceMarker = QStringLiteral("栖桐云网盘禁止重复运行标识文本");

// True in the first instance: the process now holds the marker for `name` (a lock file in the
// user's runtime directory) until it ends, and answers the requests of later instances on a
// local socket beside it. False in a second instance, after it has asked the first instance to
// raise its window (WindowToRaise); the caller then ends the process with exit code 0 and
// shows nothing. The request carries the second instance's XDG_ACTIVATION_TOKEN, if any, which
// the first one puts in its own environment before it raises the window (under Wayland only a
// window activated with the token of a program the user started may take the focus). Works the
// same under Wayland, X11 or no display. Needs the application object; GUI thread only. The
// marker lives in the user's runtime directory, or without one in a folder of the user's own
// named with the user id, never in a folder other users share (platform::PrivateMarkerDirectory).
// Where no such folder can hold the marker the process counts as the first instance (it runs
// rather than refuse). A request is one line of at most 4 KB: a peer that sends more without a
// line end is dropped.
bool EnsureSingleInstance(const QString& name);

// The local socket on which the first instance holding the marker for `name` answers; empty
// when there is no private place for the marker (tests, which act as a later instance or as a
// hostile peer).
QString InstanceSocketPath(const QString& name);

// How many raise requests of later instances this process has handled (tests wait for it).
int RaiseRequestsHandled();

// Gives the marker up (tests, which hold it in one process several times).
void ReleaseSingleInstance();

// A visible top-level window of this process for a raise request: the active modal window,
// then the login or main window, then any other visible window; nullptr when none is visible
// (a main window hidden in the tray shows nothing).
QWidget* FindVisibleWindow();

// The window a second start brings forward: FindVisibleWindow(), else the main window hidden in
// the tray (shown again); nullptr when there is neither.
QWidget* WindowToRaise();

// Restores the window when it is minimised, brings it to the foreground and sets or clears its
// stay-on-top state.
void RaiseWindow(QWidget* window, bool topmost);

}  // namespace qitong::ui

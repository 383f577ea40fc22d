// The process entry of qitong-disk and StartUp: single instance, run directory, the saved
// session, and the choice between the login window and the main window.
#pragma once

#include <string>

#include "api/client.h"

namespace qitong::ui {

// What StartUp did.
enum class StartOutcome {
  kSecondInstance,  // another instance runs; its window was asked to come forward
  kLoginWindow,     // no saved session, or the service refused it: the login window is open
  kMainWindow,      // the saved session still works: the main window is open
};

// Runs once, after the application object exists and before the event loop:
//  1. EnsureSingleInstance with the marker; a second instance stops here.
//  2. RunDir := `runDir` (ending in "/"); empty: the places core::UseProgramPlaces chooses for
//     the executable's directory (beside it, or the XDG places of an installed program).
//  3-5. The saved cookie "ck" is unscrambled and, when there is one, checked with
//     client.CheckSession (one request on this thread: no window exists yet that could freeze).
//  6. Without success "ck" is emptied and the login window opens;
//  7. otherwise the client keeps the session (cookie and user text) and the main window opens.
// The windows opened work with `client`, which must outlive them.
StartOutcome StartUp(api::Client& client, const std::string& runDir = {});

// The process entry: application object, fonts, the client, StartUp, the event loop until the
// last program window is gone, then the background work is waited for. Returns the exit code (0
// for a second instance).
int RunProgram(int argc, char** argv);

}  // namespace qitong::ui

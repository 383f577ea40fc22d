// The terminal (console) a command-line program runs in.
#pragma once

#include <cstdio>
#include <functional>

namespace qitong::platform {

// Sets up the process for a command-line program, before anything is read or written:
// standard streams carry bytes as they are (no line-end translation), text written to a console
// is taken as UTF-8, and a file-size limit makes a write fail (EFBIG) instead of ending the
// process, so a download reports it and gives back what it took.
void PrepareCommandLineProcess();

// True when `stream` is a terminal (a console).
bool IsTerminal(std::FILE* stream);

// Calls `read` with the echo of typed characters on the terminal `in` turned off, and turns it
// back on afterwards; `read`'s result. When `in` is no terminal, `read` runs as it is.
bool WithoutEcho(std::FILE* in, const std::function<bool()>& read);

// A stop request of a program that runs until it is told to end: SIGINT or SIGTERM, or a console
// control event (Ctrl-C, Ctrl-Break, the console closed) on Windows. HoldStopRequests, called
// before any thread starts, keeps them from ending the process; WaitForStopRequest returns when
// one comes.
void HoldStopRequests();
void WaitForStopRequest();

}  // namespace qitong::platform

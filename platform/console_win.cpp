// The console through the console modes of the Windows API.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace qitong::platform {

void PrepareCommandLineProcess() {
  // The C runtime's text mode would write "\r\n" for every "\n" and stop reading at a ^Z byte.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

bool IsTerminal(std::FILE* stream) { return stream != nullptr && _isatty(_fileno(stream)) != 0; }

bool WithoutEcho(std::FILE* in, const std::function<bool()>& read) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)));
  DWORD saved = 0;
  const bool canHide = console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &saved) != 0;
  if (canHide) SetConsoleMode(console, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  const bool ok = read();
  if (canHide) SetConsoleMode(console, saved);
  return ok;
}

namespace {

HANDLE StopEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleControl(DWORD) {
  SetEvent(StopEvent());
  return TRUE;  // handled: the process ends when the waiting thread returns
}

}  // namespace

void HoldStopRequests() {
  StopEvent();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void WaitForStopRequest() { WaitForSingleObject(StopEvent(), INFINITE); }

}  // namespace qitong::platform

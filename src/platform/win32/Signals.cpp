#include "platform/Signals.h"

#include <mutex>
#include <string>

#include "platform/HeldNames.h"
#include "platform/win32/Win32.h"

namespace orvandel {

// Windows has no SIGXFSZ: a write past a quota fails like any other.
void IgnoreFileSizeSignal() {}

// What ends a console program on Windows is a console control event: Ctrl+C,
// Ctrl+Break, the console window closing, logoff and shutdown. The system
// calls the handler on a thread of its own; it removes the held names and
// lets the next handler (in the end the system's, which ends the process)
// have the event. A held file may still be open: it is created shareable
// for deleting, and goes when the last handle to it closes.

namespace {

void Delete(const char* path) {
    std::wstring wide;
    if (win32::WidePath(path, wide)) ::DeleteFileW(wide.c_str());
}

BOOL WINAPI OnControlEvent(DWORD) {
    heldnames::RemoveEach(Delete);
    return FALSE;  // the next handler's turn: the process ends
}

} // namespace

void heldnames::InstallHandlers() {
    static std::once_flag done;
    std::call_once(done, [] { ::SetConsoleCtrlHandler(OnControlEvent, TRUE); });
}

} // namespace orvandel

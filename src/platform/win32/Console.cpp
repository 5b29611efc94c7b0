#include "platform/Console.h"

#include <io.h>

#include "platform/win32/Win32.h"

namespace orvandel {

// A console is a terminal; the null device, which the C library's isatty
// takes for one, is not.
bool IsTerminal(int fd) {
    DWORD mode = 0;
    return ::GetConsoleMode(win32::HandleOf(fd), &mode) != 0;
}

int TerminalColumns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(win32::HandleOf(fd), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool WriteTerminal(int fd, const std::string& text) {
    HANDLE handle = win32::HandleOf(fd);
    return handle != INVALID_HANDLE_VALUE && win32::WriteAll(handle, text.data(), text.size()) == 0;
}

} // namespace orvandel

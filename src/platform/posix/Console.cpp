/*
 * Terminal queries and writes on a descriptor: isatty, the window width from TIOCGWINSZ (0 when
 * unknown), and a write loop.
 */
#include "platform/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace orvandel {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

bool WriteTerminal(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    // Retries after EINTR and continues after short writes until every byte is out; any other
    // error returns false.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace orvandel

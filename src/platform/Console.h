// The standard streams of a command-line program as a terminal sees them:
// whether one is a terminal, how wide it is, and writing to it directly.
// Streams are named by their descriptor: 0, 1 or 2.
#pragma once

#include <string>

namespace orvandel {

// Whether descriptor `fd` is a terminal (a console window on Windows; the
// null device is not one).
bool IsTerminal(int fd);

// Columns of the terminal on `fd`, or 0 when unknown (not a terminal).
int TerminalColumns(int fd);

// Writes all of `text` to `fd`, retrying after short and interrupted
// writes; false when a write fails. Text goes out as it is: UTF-8, with the
// line ends and the terminal's control sequences it holds.
bool WriteTerminal(int fd, const std::string& text);

} // namespace orvandel

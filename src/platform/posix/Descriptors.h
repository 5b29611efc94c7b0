// Inside the platform layer only: the POSIX descriptor loops that File and
// OutputFile share. Nothing outside src/platform includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/File.h"

namespace orvandel::posix {

// Writes the `count` pieces to descriptor `fd` in order, retrying after short
// and interrupted writes, or throws FileException (Write) naming `path`.
// Passes the fault seam's Write check first.
void WriteAll(int fd, const ByteSpan* pieces, size_t count, const std::string& path);

// Reads `count` bytes at `offset` of descriptor `fd`, retrying after short
// and interrupted reads; false when the file ends first or a read fails.
bool ReadAllAt(int fd, void* buffer, size_t count, uint64_t offset);

// Closes `fd` (the descriptor is released whatever close reports): 0, or the
// OS error code; an interrupted close counts as done. Passes the fault
// seam's Close check for `path` first.
int CloseChecked(int fd, const std::string& path);

} // namespace orvandel::posix

// The table of names RemovedOnSignal holds, shared by the POSIX and the
// Windows handlers: each system's Signals.cpp installs its handlers and says
// how a name is removed; the table is the same everywhere.
#pragma once

#include <cstddef>

namespace orvandel::heldnames {

// The longest name the table holds, its NUL included.
inline constexpr size_t LongestName = 4096;

// Installs the system's handlers that call RemoveEach (once; defined in each
// system's Signals.cpp).
void InstallHandlers();

// Calls `remove` with each name held at this moment, copied whole. Takes no
// lock and allocates nothing, so a signal handler may call it on any thread
// while other threads hold and release names; a name being written or
// released meanwhile is passed over.
void RemoveEach(void (*remove)(const char* path));

} // namespace orvandel::heldnames

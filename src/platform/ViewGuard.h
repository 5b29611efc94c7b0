// Keeps a bus error in a mapped view from ending the process.
//
// A file mapped for reading that another program shortens leaves the pages
// past its new end without backing: touching one raises SIGBUS, whose
// default action kills the process. Each view registers its address range
// here. On a bus error inside a registered range the handler puts zero-filled
// memory over the view from the faulting page to its end, marks the view
// broken and returns, so that the read that faulted goes on and reads zeros.
// Whoever reads through the view asks Broken() before trusting what it read.
//
// The handler is installed with the first registration and stays. It only
// reads the table of ranges (no lock, no allocation), so it is correct on
// any thread, with any number of views registered and with views registered
// and dropped on other threads at the same time. A bus error outside every
// registered range goes to the handler that was installed before, or, when
// there was none, ends the process as it would have.
#pragma once

#include <cstddef>

namespace orvandel::viewguard {

// Registers the view [begin, begin + length), which must start on a page
// boundary. Returns its slot, or -1 when the table is full (the view is then
// unguarded and the caller should not use it).
int Register(const void* begin, size_t length);
// Drops the view's slot; call before unmapping it.
void Unregister(int slot);
// Whether a bus error was caught inside the view of `slot`.
bool Broken(int slot);

} // namespace orvandel::viewguard

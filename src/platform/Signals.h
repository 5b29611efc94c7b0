// Signal dispositions the platform layer relies on, and the names it removes
// when a signal ends the process.
#pragma once

#include <string>

namespace orvandel {

// A write past the process's file-size limit raises SIGXFSZ, whose default
// action ends the process. Ignored, the write fails with EFBIG instead and
// is reported like any failed write. Called before the first file is
// created; a handler the program installed itself is left in place.
void IgnoreFileSizeSignal();

// The name of a hidden temporary file that is removed should SIGINT, SIGTERM,
// SIGHUP or SIGPIPE end the process while the name is held; the process then
// ends with the signal's usual status (the signal is raised again with its
// default action). The handlers are installed once, with the first name
// held, for each of these signals whose disposition is still the default: a
// handler the program installed itself, or an ignored signal, is left as it
// is. A name is held from before its file is created until after it is
// renamed or removed, so that no moment leaves it behind. The handler only
// reads a table of names (no lock, no allocation), so any thread may hold
// and release names while a signal arrives on any other.
class RemovedOnSignal {
public:
    RemovedOnSignal() = default;
    ~RemovedOnSignal() { Release(); }
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    // Holds `path` (releasing a name held before). False when it cannot be
    // held: longer than a path may be, or the table is full (1024 names).
    bool Hold(const std::string& path);
    // The name is no longer removed on a signal.
    void Release();
    bool Holds() const { return slot >= 0; }

private:
    int slot = -1;
};

} // namespace orvandel

// Progress of a correction phase. ProgressDialog keeps the bar's state and
// decides when it is redrawn; a progress sink installed by the program draws
// it (a window, a terminal bar, or a recorder in tests).
//
// A run can be cancelled through its progress: while the sink of the thread a
// phase runs on answers CancelRequested() with true, the phase's next Show or
// SetPos throws RunCancelled. The exception ends the run on its way out: each
// file being written is abandoned by its writer (nothing partial is left),
// and the files completed before stay. A sink that never answers true (the
// command line's) leaves every run as it was.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace orvandel {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Open() = 0;                                  // a new, hidden window
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetRange(int32_t low, int32_t high) = 0;
    virtual void Show() = 0;
    virtual void SetPos(int32_t position) = 0;                // redraw the bar at position
    virtual void Close() = 0;                                 // the window is destroyed
    // Whether the user asked to stop the run. Called on the sink's thread,
    // at every step of a phase: it must be cheap.
    virtual bool CancelRequested() const { return false; }
};

// Thrown by ProgressDialog::Show and SetPos once the sink asks for the run
// to stop.
class RunCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Processing cancelled"; }
};

// Installs `sink` on the calling thread (nullptr: progress is not shown) and
// returns the one installed there before. Like message sinks, progress sinks
// are per thread: a phase draws through the sink of the thread it runs on.
ProgressSink* SetProgressSink(ProgressSink* sink);
// The sink installed on the calling thread, or nullptr.
ProgressSink* CurrentProgressSink();

class ScopedProgressSink {
public:
    explicit ScopedProgressSink(ProgressSink& sink) : previous(SetProgressSink(&sink)) {}
    ~ScopedProgressSink() { SetProgressSink(previous); }
    ScopedProgressSink(const ScopedProgressSink&) = delete;
    ScopedProgressSink& operator=(const ScopedProgressSink&) = delete;

private:
    ProgressSink* previous;
};

// The progress window of one phase: created hidden, titled, given its range,
// shown, advanced, destroyed with the object. The bar is redrawn only when a
// position reaches the next threshold, about 50 times over the range.
class ProgressDialog {
public:
    ProgressDialog();
    ~ProgressDialog();
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    int SetCaption(const std::string& caption);
    // updateStep = (high - low) / 50 truncated toward zero; nextUpdate = low + updateStep.
    int SetRange(int32_t low, int32_t high);
    // Throws RunCancelled, once the window is shown, when the run is to stop.
    int Show();
    // Redraws at `position` when it is at least nextUpdate, then moves
    // nextUpdate by one step; otherwise does nothing. Throws RunCancelled
    // first when the run is to stop.
    int SetPos(int32_t position);

    int32_t NextUpdate() const { return nextUpdate; }
    int32_t UpdateStep() const { return updateStep; }

private:
    ProgressSink* sink;
    int32_t nextUpdate = 0;
    int32_t updateStep = 0;
};

// The progress window of one phase of a correction: created with its caption
// and range, shown, and destroyed at the end of the scope, also when the
// phase ends early.
class ProgressPhase {
public:
    ProgressPhase(const std::string& caption, int32_t recordCount);
    void SetPos(int32_t position) { dialog.SetPos(position); }

private:
    ProgressDialog dialog;
};

} // namespace orvandel

// A run of the chain on a worker thread, so that the window keeps answering
// while the records are read and written: the progress window's Cancel
// button, Escape and the close boxes. (Processing events from inside the
// progress sink would answer them too, but only between phase steps, and
// every handler of the window would then run in the middle of a phase.)
//
// Threads:
// - Run is called on the GUI thread and returns when the work has ended. It
//   does not block: it handles the GUI thread's events meanwhile, so the
//   caller must keep its handlers from starting a second run.
// - The work runs on the worker thread with sinks of its own (Message.h,
//   Progress.h). It never touches a widget:
//   - a message is handed to the message sink installed on the GUI thread
//     when Run was called, and shown there; the worker waits until it has
//     been seen (a box blocks until OK), as a phase on the GUI thread would.
//     The hand-off cannot deadlock: the GUI thread never waits for the
//     worker, it handles events until the work has ended;
//   - progress goes to `progress` on the GUI thread through queued calls, in
//     order; Show waits until the window is shown, so that a phase never runs
//     ahead of its window, and a Cancel pressed by then stops the phase
//     before its first step;
//   - Post queues any other call to the GUI thread, in the same order.
// - RequestCancel (GUI thread) makes the worker's progress sink ask for the
//   run to stop: the phase under way throws RunCancelled at its next step.
//
// When no thread can be started, the work runs on the GUI thread with
// `progress` installed there, and cannot be cancelled.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace orvandel {

class ProgressSink;

class WorkerRun {
public:
    // `progress`: the GUI thread's progress windows (nullptr: none).
    explicit WorkerRun(ProgressSink* progress);
    ~WorkerRun();
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    // Runs `work` on the worker thread and returns when it has ended, with
    // the GUI thread's events handled meanwhile; rethrows what it threw.
    void Run(const std::function<void()>& work);

    // Any thread: asks the work to stop at its next phase step.
    void RequestCancel() { cancel.store(true, std::memory_order_relaxed); }
    bool CancelRequested() const { return cancel.load(std::memory_order_relaxed); }

    // Worker thread: `call` runs on the GUI thread, after the progress
    // queued before it.
    void Post(std::function<void()> call);

private:
    class WorkerProgress;
    class WorkerMessages;

    ProgressSink* progress;
    std::atomic<bool> cancel{false};
    // Lives on the GUI thread: the queued calls run in its thread.
    std::unique_ptr<QObject> relay;
};

} // namespace orvandel

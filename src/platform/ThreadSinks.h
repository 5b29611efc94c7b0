// Sinks and threads: which thread may call each sink.
//
// - A message sink (Message.h) and a progress sink (Progress.h) are called
//   only on the thread they are installed on. A sink may show windows (the
//   window's message boxes and progress windows live on its GUI thread) and
//   needs no lock of its own.
// - A thread that the platform starts for its caller (the scan's second
//   half in ParallelScan.h, a BackgroundTask, the BlockWriter's own thread)
//   never calls its caller's sinks. Its messages go to a HeldMessages sink:
//   they are held, and delivered in the order raised, through the sink
//   installed on the thread that started the work, on that thread, when the
//   work joins (the scan's end, BackgroundTask::Wait, the block writer's
//   Finish or Abandon). The helper never waits for a message to be shown:
//   its caller may be waiting for the helper (the window's thread waits for
//   the scan), and a blocking hand-off would deadlock.
// - Such a helper has no progress sink: only the caller reports progress
//   (the scan tells its caller how far both halves have come).
// - A thread a program starts itself (process --jobs runs each file on one)
//   installs sinks of its own.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Message.h"
#include "platform/Progress.h"

namespace orvandel {

// Holds the messages of helper threads until their caller delivers them.
// Show may be called on any thread; Deliver on the caller's, after the work
// joined.
class HeldMessages final : public MessageSink {
public:
    void Show(const std::string& text) override {
        std::lock_guard<std::mutex> hold(mutex);
        held.push_back(text);
    }
    // Shows the held messages, in order, through the calling thread's sink,
    // and forgets them.
    void Deliver() {
        std::vector<std::string> texts;
        {
            std::lock_guard<std::mutex> hold(mutex);
            texts.swap(held);
        }
        for (const std::string& text : texts) ShowMessage(text);
    }

private:
    std::mutex mutex;
    std::vector<std::string> held;
};

// Installed on a helper thread for its lifetime: its messages go to `held`,
// and it has no progress sink.
class HelperThreadSinks {
public:
    explicit HelperThreadSinks(HeldMessages& held)
        : messages(SetMessageSink(&held)), progress(SetProgressSink(nullptr)) {}
    ~HelperThreadSinks() {
        SetProgressSink(progress);
        SetMessageSink(messages);
    }
    HelperThreadSinks(const HelperThreadSinks&) = delete;
    HelperThreadSinks& operator=(const HelperThreadSinks&) = delete;

private:
    MessageSink* messages;
    ProgressSink* progress;
};

} // namespace orvandel

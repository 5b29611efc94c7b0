// The message and progress sinks of one thread, taken on the thread that
// starts a helper and installed on the helper while it works, so that the
// helper's messages go where its caller's would.
#pragma once

#include "platform/Message.h"
#include "platform/Progress.h"

namespace orvandel {

struct ThreadSinks {
    MessageSink* messages = nullptr;
    ProgressSink* progress = nullptr;

    // The calling thread's sinks.
    static ThreadSinks OfThisThread() { return {CurrentMessageSink(), CurrentProgressSink()}; }

    // Installs the sinks on the calling thread for its lifetime.
    class Scope {
    public:
        explicit Scope(const ThreadSinks& sinks)
            : messages(SetMessageSink(sinks.messages)), progress(SetProgressSink(sinks.progress)) {}
        ~Scope() {
            SetProgressSink(progress);
            SetMessageSink(messages);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MessageSink* messages;
        ProgressSink* progress;
    };
};

} // namespace orvandel

// A piece of work that runs beside the caller on a thread of its own, such
// as the digest of a run's input while the corrections decide and write.
// Wait joins it and rethrows what it threw; the destructor joins it too, so
// it never outlives what it works on. When no thread can be started the work
// runs at once, on the caller's thread. The work's messages are held and
// shown through the sink of the thread that waits for it (Wait, or the
// destructor), on that thread, in the order raised; it reports no progress
// (see ThreadSinks.h).
#pragma once

#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ThreadSinks.h"

namespace orvandel {

class BackgroundTask {
public:
    BackgroundTask() = default;
    explicit BackgroundTask(std::function<void()> work) { Start(std::move(work)); }
    ~BackgroundTask() {
        if (thread.joinable()) thread.join();
        held.Deliver();
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    void Start(std::function<void()> work) {
        Wait();
        task = std::move(work);
        try {
            thread = std::thread([this] {
                HelperThreadSinks installed(held);
                Run();
            });
        } catch (const std::system_error&) {
            Run();
        }
    }
    // Waits for the work to end; rethrows its exception, once.
    void Wait() {
        if (thread.joinable()) thread.join();
        held.Deliver();
        if (thrown) std::rethrow_exception(std::exchange(thrown, nullptr));
    }

private:
    void Run() {
        try {
            task();
        } catch (...) {
            thrown = std::current_exception();
        }
    }

    std::function<void()> task;
    std::exception_ptr thrown;
    HeldMessages held;  // the work's, until it is waited for
    std::thread thread;
};

} // namespace orvandel

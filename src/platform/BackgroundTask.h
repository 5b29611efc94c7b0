// A piece of work that runs beside the caller on a thread of its own, such
// as the digest of a run's input while the corrections decide and write.
// Wait joins it and rethrows what it threw; the destructor joins it too, so
// it never outlives what it works on. When no thread can be started the work
// runs at once, on the caller's thread. The work shows its messages through
// the caller's sinks.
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
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    void Start(std::function<void()> work) {
        Wait();
        task = std::move(work);
        try {
            thread = std::thread([this, sinks = ThreadSinks::OfThisThread()] {
                ThreadSinks::Scope installed(sinks);
                Run();
            });
        } catch (const std::system_error&) {
            Run();
        }
    }
    // Waits for the work to end; rethrows its exception, once.
    void Wait() {
        if (thread.joinable()) thread.join();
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
    std::thread thread;
};

} // namespace orvandel

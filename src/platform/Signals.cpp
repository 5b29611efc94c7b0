/*
 * Sets signal dispositions once per process: SIGXFSZ is ignored while it still has its default
 * action, and each of SIGINT, SIGTERM, SIGHUP and SIGPIPE still at default gets a handler that
 * removes the held names, then raises the signal again under its default action.
 */
#include "platform/Signals.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <unistd.h>

#include "platform/HeldNames.h"

namespace orvandel {

void IgnoreFileSizeSignal() {
    static std::once_flag done;
    std::call_once(done, [] {
        struct sigaction current = {};
        // If the current disposition cannot be read, nothing changes, and the once flag still
        // counts as done.
        if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGXFSZ, &ignore, nullptr);
        }
    });
}

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void Unlink(const char* path) { ::unlink(path); }

void OnEndingSignal(int signal) {
    const int savedErrno = errno;
    heldnames::RemoveEach(Unlink);
    // The signal's default action once the handler has returned (the signal
    // is blocked until then).
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

} // namespace

void heldnames::InstallHandlers() {
    static std::once_flag done;
    std::call_once(done, [] {
        for (int signal : EndingSignals) {
            struct sigaction current = {};
            if (::sigaction(signal, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction action = {};
            action.sa_handler = OnEndingSignal;
            // One handler at a time on a thread, whichever of the signals comes.
            sigemptyset(&action.sa_mask);
            // The mask holds all four, the handled signal included, so a second ending signal
            // waits until this handler has finished.
            for (int other : EndingSignals) sigaddset(&action.sa_mask, other);
            // Calls interrupted by the signal are restarted rather than failing with EINTR.
            action.sa_flags = SA_RESTART;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

} // namespace orvandel

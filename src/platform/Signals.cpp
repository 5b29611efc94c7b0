#include "platform/Signals.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <mutex>
#include <unistd.h>

namespace orvandel {

void IgnoreFileSizeSignal() {
    static std::once_flag done;
    std::call_once(done, [] {
        struct sigaction current = {};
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

// One held name. `version` is odd while the name is being written or
// cleared, so that the handler never takes half of one name for another.
struct NameSlot {
    std::atomic<bool> used{false};
    std::atomic<uint32_t> version{0};
    std::atomic<char> path[PATH_MAX];  // NUL-terminated
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free);

constexpr int SlotCount = 1024;
// Pages of the table are touched only as slots are used.
NameSlot slots[SlotCount];
// Slots [0, highWater) may be in use: the handler looks at no more.
std::atomic<int> highWater{0};

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void RemoveHeldNames() {
    const int count = highWater.load(std::memory_order_acquire);
    char copy[PATH_MAX];
    for (int k = 0; k < count; ++k) {
        NameSlot& slot = slots[k];
        if (!slot.used.load(std::memory_order_acquire)) continue;
        const uint32_t before = slot.version.load(std::memory_order_acquire);
        if (before % 2 != 0) continue;  // being written: its file does not exist yet
        size_t n = 0;
        for (; n + 1 < sizeof copy; ++n) {
            copy[n] = slot.path[n].load(std::memory_order_relaxed);
            if (copy[n] == '\0') break;
        }
        copy[n] = '\0';
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.version.load(std::memory_order_relaxed) != before) continue;  // released meanwhile
        if (n > 0) ::unlink(copy);
    }
}

void OnEndingSignal(int signal) {
    const int savedErrno = errno;
    RemoveHeldNames();
    // The signal's default action once the handler has returned (the signal
    // is blocked until then).
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

void InstallHandlers() {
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
            for (int other : EndingSignals) sigaddset(&action.sa_mask, other);
            action.sa_flags = SA_RESTART;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

} // namespace

bool RemovedOnSignal::Hold(const std::string& path) {
    Release();
    if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string::npos) return false;
    InstallHandlers();
    for (int k = 0; k < SlotCount; ++k) {
        bool expected = false;
        if (!slots[k].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
        NameSlot& s = slots[k];
        s.version.fetch_add(1, std::memory_order_acq_rel);  // odd: being written
        for (size_t n = 0; n <= path.size(); ++n) s.path[n].store(path.c_str()[n], std::memory_order_relaxed);
        s.version.fetch_add(1, std::memory_order_release);  // even: held
        int seen = highWater.load(std::memory_order_relaxed);
        while (seen < k + 1 && !highWater.compare_exchange_weak(seen, k + 1, std::memory_order_acq_rel)) {
        }
        slot = k;
        return true;
    }
    return false;
}

void RemovedOnSignal::Release() {
    if (slot < 0) return;
    NameSlot& s = slots[slot];
    s.version.fetch_add(1, std::memory_order_acq_rel);
    s.path[0].store('\0', std::memory_order_relaxed);
    s.version.fetch_add(1, std::memory_order_release);
    s.used.store(false, std::memory_order_release);
    slot = -1;
}

} // namespace orvandel

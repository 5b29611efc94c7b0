#include "platform/ViewGuard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvandel::viewguard {

namespace {

// One registered view. `version` is odd while the slot is being filled or
// emptied, so the handler never takes the bounds of two different views
// for one.
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<uint32_t> version{0};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> broken{false};
};
static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

constexpr int SlotCount = 4096;
Slot slots[SlotCount];
// Slots [0, highWater) may be in use: the handler looks at no more.
std::atomic<int> highWater{0};

struct sigaction previousAction;
std::once_flag installed;

uintptr_t PageSize() {
    static const auto size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Zero-filled, read-only memory over [from, to). A direct system call: the
// C library's wrapper may be replaced by a tool's, which need not be safe in
// a signal handler.
bool MapZeros(uintptr_t from, uintptr_t to) {
    const long result = ::syscall(SYS_mmap, from, to - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return result != -1;
}

// The slot whose view holds `address`, or -1.
int FindView(uintptr_t address) {
    const int count = highWater.load(std::memory_order_acquire);
    for (int k = 0; k < count; ++k) {
        Slot& slot = slots[k];
        for (;;) {
            const uint32_t before = slot.version.load(std::memory_order_acquire);
            if (before % 2 != 0) break;  // being changed: not a view anyone reads now
            // Acquire: the version is read again only after both bounds.
            const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            const uintptr_t end = slot.end.load(std::memory_order_acquire);
            if (slot.version.load(std::memory_order_relaxed) != before) continue;
            if (address >= begin && address < end) return k;
            break;
        }
    }
    return -1;
}

void PassOn(int signal, siginfo_t* info, void* context) {
    if ((previousAction.sa_flags & SA_SIGINFO) != 0) {
        if (previousAction.sa_sigaction) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // No handler before: the default action, once the handler has returned
    // (the signal is blocked until then; a fault raises it again anyway).
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // Only a fault raised by the kernel has a meaningful address.
    if (info && info->si_code > 0) {
        const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
        const int k = FindView(address);
        if (k >= 0) {
            const uintptr_t page = address & ~(PageSize() - 1);
            // Past the faulting page the file is gone too when it was shortened;
            // whatever it holds, the view's contents can no longer be trusted.
            const uintptr_t end = (slots[k].end.load(std::memory_order_relaxed) + PageSize() - 1) & ~(PageSize() - 1);
            slots[k].broken.store(true, std::memory_order_release);
            if (MapZeros(page, end)) {
                errno = savedErrno;
                return;
            }
        }
    }
    errno = savedErrno;
    PassOn(signal, info, context);
}

void Install() {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousAction);
}

} // namespace

int Register(const void* begin, size_t length) {
    std::call_once(installed, Install);
    for (int k = 0; k < SlotCount; ++k) {
        bool expected = false;
        if (!slots[k].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
        Slot& slot = slots[k];
        slot.version.fetch_add(1, std::memory_order_acq_rel);  // odd: being filled
        slot.begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_relaxed);
        slot.end.store(reinterpret_cast<uintptr_t>(begin) + length, std::memory_order_relaxed);
        slot.broken.store(false, std::memory_order_relaxed);
        slot.version.fetch_add(1, std::memory_order_release);  // even: in use
        int seen = highWater.load(std::memory_order_relaxed);
        while (seen < k + 1 && !highWater.compare_exchange_weak(seen, k + 1, std::memory_order_acq_rel)) {
        }
        return k;
    }
    return -1;
}

void Unregister(int slot) {
    if (slot < 0 || slot >= SlotCount) return;
    Slot& s = slots[slot];
    s.version.fetch_add(1, std::memory_order_acq_rel);
    s.begin.store(0, std::memory_order_relaxed);
    s.end.store(0, std::memory_order_relaxed);
    s.version.fetch_add(1, std::memory_order_release);
    s.used.store(false, std::memory_order_release);
}

bool Broken(int slot) {
    return slot >= 0 && slot < SlotCount && slots[slot].broken.load(std::memory_order_acquire);
}

} // namespace orvandel::viewguard

#include "platform/Signals.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/win32/Win32.h"

namespace orvandel {

// Windows has no SIGXFSZ: a write past a quota fails like any other.
void IgnoreFileSizeSignal() {}

// What ends a console program on Windows is a console control event: Ctrl+C,
// Ctrl+Break, the console window closing, logoff and shutdown. The system
// calls the handler on a thread of its own; it removes the held names and
// lets the next handler (in the end the system's, which ends the process)
// have the event. A held file may still be open: it is created shareable
// for deleting, and goes when the last handle to it closes.

namespace {

constexpr size_t LongestName = 4096;

struct NameSlot {
    std::atomic<bool> used{false};
    std::atomic<uint32_t> version{0};
    std::atomic<char> path[LongestName];  // NUL-terminated
};

constexpr int SlotCount = 1024;
NameSlot slots[SlotCount];
std::atomic<int> highWater{0};

void RemoveHeldNames() {
    const int count = highWater.load(std::memory_order_acquire);
    char copy[LongestName];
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
        std::wstring wide;
        if (n > 0 && win32::WidePath(copy, wide)) ::DeleteFileW(wide.c_str());
    }
}

BOOL WINAPI OnControlEvent(DWORD) {
    RemoveHeldNames();
    return FALSE;  // the next handler's turn: the process ends
}

void InstallHandler() {
    static std::once_flag done;
    std::call_once(done, [] { ::SetConsoleCtrlHandler(OnControlEvent, TRUE); });
}

} // namespace

bool RemovedOnSignal::Hold(const std::string& path) {
    Release();
    if (path.empty() || path.size() >= LongestName || path.find('\0') != std::string::npos) return false;
    InstallHandler();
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

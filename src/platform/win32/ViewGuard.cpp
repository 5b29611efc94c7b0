#include "platform/ViewGuard.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/win32/Win32.h"

namespace orvandel::viewguard {

// On Windows a read of a mapped page the file no longer backs raises
// EXCEPTION_IN_PAGE_ERROR (Wine raises EXCEPTION_ACCESS_VIOLATION). A
// vectored exception handler, which sees every exception first on the
// thread that raised it, replaces the whole view with zero-filled memory at
// the same address and lets the read go on. A view cannot be unmapped in
// part, so pages before the fault read as zeros too from then on: the view
// is broken, and its reader trusts none of it. Windows itself refuses to
// shorten a mapped file; a file on a network share, or another system's
// program, can still take its pages away.

namespace {

enum Replacement : int { Mapped = 0, Replacing = 1, Replaced = 2 };

struct Slot {
    std::atomic<bool> used{false};
    std::atomic<uint32_t> version{0};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> broken{false};
    std::atomic<int> replacement{Mapped};
};

constexpr int SlotCount = 4096;
Slot slots[SlotCount];
std::atomic<int> highWater{0};
std::once_flag installed;

int FindView(uintptr_t address) {
    const int count = highWater.load(std::memory_order_acquire);
    for (int k = 0; k < count; ++k) {
        Slot& slot = slots[k];
        for (;;) {
            const uint32_t before = slot.version.load(std::memory_order_acquire);
            if (before % 2 != 0) break;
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

// Zero-filled, read-only memory in place of the view of slot `k`.
bool ReplaceView(Slot& slot) {
    int expected = Mapped;
    if (slot.replacement.compare_exchange_strong(expected, Replacing, std::memory_order_acq_rel)) {
        void* begin = reinterpret_cast<void*>(slot.begin.load(std::memory_order_relaxed));
        const auto length = static_cast<SIZE_T>(slot.end.load(std::memory_order_relaxed) -
                                                slot.begin.load(std::memory_order_relaxed));
        bool done = ::UnmapViewOfFile(begin) &&
                    ::VirtualAlloc(begin, length, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) == begin;
        slot.replacement.store(done ? Replaced : Mapped, std::memory_order_release);
        return done;
    }
    // Another thread is replacing it: wait until it is done.
    while (slot.replacement.load(std::memory_order_acquire) == Replacing) ::SwitchToThread();
    return slot.replacement.load(std::memory_order_acquire) == Replaced;
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR && record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    // Only a read is of a view; the address is the second parameter.
    if (record->NumberParameters < 2 || record->ExceptionInformation[0] != 0) return EXCEPTION_CONTINUE_SEARCH;
    const auto address = static_cast<uintptr_t>(record->ExceptionInformation[1]);
    const int k = FindView(address);
    if (k < 0) return EXCEPTION_CONTINUE_SEARCH;
    Slot& slot = slots[k];
    const bool wasReplaced = slot.replacement.load(std::memory_order_acquire) == Replaced;
    slot.broken.store(true, std::memory_order_release);
    if (wasReplaced) {
        // Replaced after this read faulted: reading again finds zeros, unless
        // the memory is not what the handler put there.
        MEMORY_BASIC_INFORMATION info;
        if (::VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == sizeof info &&
            info.State == MEM_COMMIT && info.Protect == PAGE_READONLY && info.Type == MEM_PRIVATE)
            return EXCEPTION_CONTINUE_EXECUTION;
        return EXCEPTION_CONTINUE_SEARCH;
    }
    return ReplaceView(slot) ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

void Install() { ::AddVectoredExceptionHandler(1, OnException); }

} // namespace

int Register(const void* begin, size_t length) {
    std::call_once(installed, Install);
    for (int k = 0; k < SlotCount; ++k) {
        bool expected = false;
        if (!slots[k].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
        Slot& slot = slots[k];
        slot.version.fetch_add(1, std::memory_order_acq_rel);
        slot.begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_relaxed);
        slot.end.store(reinterpret_cast<uintptr_t>(begin) + length, std::memory_order_relaxed);
        slot.broken.store(false, std::memory_order_relaxed);
        slot.replacement.store(Mapped, std::memory_order_relaxed);
        slot.version.fetch_add(1, std::memory_order_release);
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

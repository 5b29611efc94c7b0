#include "platform/HeldNames.h"

#include <atomic>
#include <cstdint>

#include "platform/Signals.h"

namespace orvandel {
namespace heldnames {
namespace {

// One held name. `version` is odd while the name is being written or
// cleared, so that the handler never takes half of one name for another.
struct NameSlot {
    std::atomic<bool> used{false};
    std::atomic<uint32_t> version{0};
    std::atomic<char> path[LongestName];  // NUL-terminated
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free && std::atomic<char>::is_always_lock_free);

constexpr int SlotCount = 1024;
// Pages of the table are touched only as slots are used.
NameSlot slots[SlotCount];
// Slots [0, highWater) may be in use: the handler looks at no more.
std::atomic<int> highWater{0};

} // namespace

void RemoveEach(void (*remove)(const char* path)) {
    const int count = highWater.load(std::memory_order_acquire);
    char copy[LongestName];
    for (int k = 0; k < count; ++k) {
        NameSlot& slot = slots[k];
        if (!slot.used.load(std::memory_order_acquire)) continue;
        const uint32_t before = slot.version.load(std::memory_order_acquire);
        if (before % 2 != 0) continue;  // being written: its file does not exist yet
        size_t n = 0;
        for (; n + 1 < sizeof copy; ++n) {
            // Acquire: the version is read again only after every character.
            copy[n] = slot.path[n].load(std::memory_order_acquire);
            if (copy[n] == '\0') break;
        }
        copy[n] = '\0';
        if (slot.version.load(std::memory_order_relaxed) != before) continue;  // released meanwhile
        if (n > 0) remove(copy);
    }
}

} // namespace heldnames

bool RemovedOnSignal::Hold(const std::string& path) {
    using namespace heldnames;
    Release();
    if (path.empty() || path.size() >= LongestName || path.find('\0') != std::string::npos) return false;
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
    using namespace heldnames;
    if (slot < 0) return;
    NameSlot& s = slots[slot];
    s.version.fetch_add(1, std::memory_order_acq_rel);
    s.path[0].store('\0', std::memory_order_relaxed);
    s.version.fetch_add(1, std::memory_order_release);
    s.used.store(false, std::memory_order_release);
    slot = -1;
}

} // namespace orvandel

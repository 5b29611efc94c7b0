#include "platform/FaultInjection.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace orvandel::fault {

namespace {

struct Armed {
    Operation op;
    int osError;
    std::string pathPart;
    int skip;
};

std::atomic<bool> anyArmed{false};
std::atomic<int> writeDelay{0};
std::mutex armedMutex;
std::vector<Armed>& ArmedList() {
    static std::vector<Armed> list;
    return list;
}

} // namespace

void Arm(Operation op, int osError, std::string pathPart, int skip) {
    std::lock_guard<std::mutex> guard(armedMutex);
    ArmedList().push_back({op, osError, std::move(pathPart), skip});
    anyArmed.store(true, std::memory_order_relaxed);
}

void Reset() {
    std::lock_guard<std::mutex> guard(armedMutex);
    ArmedList().clear();
    anyArmed.store(false, std::memory_order_relaxed);
    writeDelay.store(0, std::memory_order_relaxed);
}

void SlowWrites(int microseconds) { writeDelay.store(microseconds, std::memory_order_relaxed); }

int Check(Operation op, const std::string& path) {
    if (op == Operation::Write) {
        if (const int delay = writeDelay.load(std::memory_order_relaxed); delay > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
    }
    if (!anyArmed.load(std::memory_order_relaxed)) return 0;
    std::lock_guard<std::mutex> guard(armedMutex);
    auto& list = ArmedList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->op != op) continue;
        if (!it->pathPart.empty() && path.find(it->pathPart) == std::string::npos) continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        int error = it->osError;
        list.erase(it);
        if (list.empty()) anyArmed.store(false, std::memory_order_relaxed);
        return error;
    }
    return 0;
}

} // namespace orvandel::fault

#include "platform/FaultInjection.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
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

struct ArmedChange {
    InputChange change;
    std::string pathPart;
    uint64_t offset;
    int skip;
};

std::atomic<bool> anyArmed{false};
std::atomic<bool> anyChangeArmed{false};
std::atomic<int> writeDelay{0};
std::atomic<bool> unnamedRefused{false};
std::mutex armedMutex;
std::vector<Armed>& ArmedList() {
    static std::vector<Armed> list;
    return list;
}
std::vector<ArmedChange>& ArmedChanges() {
    static std::vector<ArmedChange> list;
    return list;
}

void ChangeFile(InputChange change, const std::string& path, uint64_t offset) {
    if (change == InputChange::Truncate) {
        if (::truncate(path.c_str(), static_cast<off_t>(offset)) != 0) std::abort();
        return;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) std::abort();
    uint8_t byte = 0;
    if (::pread(fd, &byte, 1, static_cast<off_t>(offset)) != 1) std::abort();
    byte = static_cast<uint8_t>(byte ^ 0xA5);
    if (::pwrite(fd, &byte, 1, static_cast<off_t>(offset)) != 1) std::abort();
    ::close(fd);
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
    ArmedChanges().clear();
    anyArmed.store(false, std::memory_order_relaxed);
    anyChangeArmed.store(false, std::memory_order_relaxed);
    writeDelay.store(0, std::memory_order_relaxed);
    unnamedRefused.store(false, std::memory_order_relaxed);
}

void RefuseUnnamedFiles(bool on) { unnamedRefused.store(on, std::memory_order_relaxed); }

bool UnnamedFilesRefused() { return unnamedRefused.load(std::memory_order_relaxed); }

void ArmInputChange(InputChange change, std::string pathPart, uint64_t offset, int skip) {
    std::lock_guard<std::mutex> guard(armedMutex);
    ArmedChanges().push_back({change, std::move(pathPart), offset, skip});
    anyChangeArmed.store(true, std::memory_order_relaxed);
}

bool InputChangeArmed() { return anyChangeArmed.load(std::memory_order_relaxed); }

void BeforeRead(const std::string& path, uint64_t begin, uint64_t end) {
    if (!InputChangeArmed()) return;
    std::lock_guard<std::mutex> guard(armedMutex);
    auto& list = ArmedChanges();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->offset < begin || it->offset >= end) continue;
        if (!it->pathPart.empty() && path.find(it->pathPart) == std::string::npos) continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        ChangeFile(it->change, path, it->offset);
        list.erase(it);
        if (list.empty()) anyChangeArmed.store(false, std::memory_order_relaxed);
        return;
    }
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

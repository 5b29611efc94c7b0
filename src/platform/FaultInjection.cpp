/*
 * Keeps the armed file failures and input changes that the platform layer consults before its file
 * operations. Arm and ArmInputChange append entries under one mutex and raise an atomic flag.
 * Check and BeforeRead read that flag first without the lock, then walk their list in arming
 * order: each matching call counts down `skip`, and the entry that reaches zero fires and is
 * erased. The flag drops when its list empties. Reset empties both lists and also clears the write
 * delay and the refusal of unnamed files.
 */
#include "platform/FaultInjection.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace orvandel::fault {

namespace {

// One armed failure; `skip` counts the matching calls still to let through before it fires.
struct Armed {
    Operation op;
    int osError;
    std::string pathPart;
    int skip;
};

// One armed input change; it fires on a read whose range covers `offset`.
struct ArmedChange {
    InputChange change;
    std::string pathPart;
    uint64_t offset;
    int skip;
};

// Lets Check and BeforeRead return without taking the mutex. It is set under the lock when an
// entry is added and cleared when the last one is erased or on Reset.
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

// What another program does to the file, through the C++ library, so that
// the seam works alike on every system (where the system allows it: Windows
// refuses to shorten a file while it is mapped).
void ChangeFile(InputChange change, const std::string& name, uint64_t offset) {
    // The name's bytes are taken as UTF-8, so that non-ASCII names reach the same file on every
    // system.
    const std::filesystem::path path(std::u8string(name.begin(), name.end()));  // names are UTF-8
    if (change == InputChange::Truncate) {
        std::error_code error;
        std::filesystem::resize_file(path, offset, error);
        // A change that cannot be made ends the process rather than returning to the reader.
        if (error) std::abort();
        return;
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    char byte = 0;
    if (!file.seekg(static_cast<std::streamoff>(offset)) || !file.get(byte)) std::abort();
    // XOR with a nonzero mask always gives a byte that differs from the one read.
    byte = static_cast<char>(byte ^ 0xA5);
    if (!file.seekp(static_cast<std::streamoff>(offset)) || !file.put(byte) || !file.flush()) std::abort();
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
        // The range is half-open: with begin 0 and end 4096, offset 100 fires but offset 4096 does
        // not.
        if (it->offset < begin || it->offset >= end) continue;
        if (!it->pathPart.empty() && path.find(it->pathPart) == std::string::npos) continue;
        // Counting down does not end the walk, so a later matching entry can still fire on the
        // same call.
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        // The file is changed while the mutex is held and before the caller reads.
        ChangeFile(it->change, path, it->offset);
        list.erase(it);
        if (list.empty()) anyChangeArmed.store(false, std::memory_order_relaxed);
        return;
    }
}

void SlowWrites(int microseconds) { writeDelay.store(microseconds, std::memory_order_relaxed); }

int Check(Operation op, const std::string& path) {
    if (op == Operation::Write) {
        // The delay comes before the armed check, so slowed writes wait even when nothing is
        // armed.
        if (const int delay = writeDelay.load(std::memory_order_relaxed); delay > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
    }
    if (!anyArmed.load(std::memory_order_relaxed)) return 0;
    std::lock_guard<std::mutex> guard(armedMutex);
    auto& list = ArmedList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        // Example: A (skip 1) and B (skip 0) are armed for Write. The first write takes A's skip
        // to 0 and then fires B; the second write fires A.
        if (it->op != op) continue;
        if (!it->pathPart.empty() && path.find(it->pathPart) == std::string::npos) continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        // The code is copied out before erase, which invalidates `it`.
        int error = it->osError;
        list.erase(it);
        if (list.empty()) anyArmed.store(false, std::memory_order_relaxed);
        return error;
    }
    return 0;
}

} // namespace orvandel::fault

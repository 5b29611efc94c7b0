// Test seam: make a chosen file operation fail with a chosen errno, so that
// every failure path can be driven without a full disk. When nothing is armed
// the check is one relaxed atomic load.
#pragma once

#include <cstdint>
#include <string>

#include "platform/File.h"

namespace orvandel::fault {

// The operations of File.h; the platform checks Open, Create, Write, Sync,
// Close and Rename here.
using Operation = FileOperation;

// Arms one failure: the (skip + 1)-th call of `op` on a path that contains
// `pathPart` (any path when empty) fails with `osError`. Several failures may
// be armed at once; each fires once.
void Arm(Operation op, int osError, std::string pathPart = {}, int skip = 0);
// Disarms everything.
void Reset();

// How an armed input change changes the file.
enum class InputChange {
    Truncate,  // cut to the offset reached
    Rewrite    // the byte at the offset replaced by another, in place
};
// Arms a change of an input file by another program, as a reader sees it:
// the (skip + 1)-th read that reaches byte `offset` of a file whose path
// contains `pathPart` changes the file first, then reads. Each fires once;
// Reset disarms them too.
void ArmInputChange(InputChange change, std::string pathPart, uint64_t offset, int skip = 0);
// For readers of input files: bytes [begin, end) of `path` are about to be
// read. Returns at once (one relaxed atomic load) when nothing is armed.
void BeforeRead(const std::string& path, uint64_t begin, uint64_t end);
bool InputChangeArmed();

// Makes OutputFile act as on a file system without unnamed temporary files:
// every new output gets its hidden name from the start. Reset turns it off.
void RefuseUnnamedFiles(bool on);
bool UnnamedFilesRefused();

// Makes every write wait `microseconds` before it starts (0: no wait), so
// that tests can see what a slow disk does to writers on threads.
void SlowWrites(int microseconds);

// For the platform layer: returns the errno to fail with, or 0. A write
// waits first when writes are slowed.
int Check(Operation op, const std::string& path);

// Arms in its constructor, resets everything in its destructor.
class Scoped {
public:
    Scoped(Operation op, int osError, std::string pathPart = {}, int skip = 0) {
        Arm(op, osError, std::move(pathPart), skip);
    }
    ~Scoped() { Reset(); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
};

} // namespace orvandel::fault

// Buffered writing of an output file in blocks: the one writer behind every
// file the system writes (new video files, event files, sample recordings).
//
// The caller fills a block buffer (Next) and hands it over (Put), or appends
// bytes (Append). A block is written when handed over, or, with a thread of
// its own, on that thread while the caller fills the next buffers; either
// way the blocks reach the file in the order handed over.
//
// Failure rule: the first block that cannot be written is reported once,
// through ReportMessage with the writer's failure text and the OS error code
// (not reported when the text is empty), and every later block is dropped.
// The failure is found at a fixed point whatever the timing: with a thread,
// by the call that wants block k's buffer again (`buffers` blocks later) or
// by Finish; without one, by the Put that hands block k over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvandel {

class OutputFile;

class BlockWriter {
public:
    struct Options {
        size_t blockSize = 1u << 20;
        int buffers = 1;         // with a thread: blocks in the writer's hands at once
        bool ownThread = false;  // write on a thread of its own
        std::string failureText; // introduces the OS error code in the one message
    };
    // Called with the bytes of each block once written, in file order, on the
    // thread that writes them. On the writer's own thread, a message it shows
    // is held and shown on the owner's thread when that thread stops (Finish,
    // Abandon, a failure found, or the destructor; see ThreadSinks.h).
    using WrittenHook = std::function<void(const uint8_t* bytes, size_t count)>;

    BlockWriter(OutputFile& file, Options options, WrittenHook written = {});
    // Waits for a write under way and drops whatever is not yet written.
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // The buffer for the next block (BlockSize() bytes), or nullptr once a
    // block has failed or the buffer cannot be allocated (both reported).
    uint8_t* Next();
    // Hands the buffer got from Next over with its first `count` bytes.
    // 0, or the OS error code of a failed block (see the failure rule).
    int Put(size_t count);
    // Copies `count` bytes in behind what was appended before, handing
    // blocks over as they fill. 0 or the error.
    int Append(const void* bytes, size_t count);
    // Hands over what Append left in the last block and waits until every
    // block is written. 0, or the error (reported once).
    int Finish();
    // Stops at once: waits for a write under way, drops the rest, reports
    // nothing. The writer is then failed.
    void Abandon();

    size_t BlockSize() const { return options.blockSize; }
    // The OS error code of the failure found so far (0 when none).
    int Error() const { return error; }

private:
    class Thread;
    int Fail(int osError);
    // Writes one block to the file: 0 or the OS error code. On the thread
    // that writes.
    int WriteBlock(const uint8_t* bytes, size_t count);

    OutputFile& file;
    Options options;
    WrittenHook written;
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    uint64_t handedOver = 0;  // blocks handed over
    size_t appended = 0;      // bytes appended to the block under way
    uint8_t* current = nullptr;  // the block under way, from Next
    int error = 0;
    bool stopped = false;
    std::unique_ptr<Thread> thread;
};

} // namespace orvandel

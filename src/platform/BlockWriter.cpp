#include "platform/BlockWriter.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/File.h"
#include "platform/Message.h"
#include "platform/OutputFile.h"
#include "platform/ThreadSinks.h"

namespace orvandel {

// Writes the blocks handed over, in order, on a thread of its own. Up to
// `buffers` of them are in its hands at once; after a failed write it skips
// the rest. Messages raised on it are shown on the owner's thread once it
// has stopped.
class BlockWriter::Thread {
public:
    Thread(BlockWriter& owner, int buffers)
        : owner(owner), queue(static_cast<size_t>(buffers)), worker([this] {
              HelperThreadSinks installed(held);
              Serve();
          }) {}
    ~Thread() {
        Stop();
        held.Deliver();
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Waits until at most `inHands` blocks handed over are not yet written.
    // 0, or the OS error code of the failed block when it is among the
    // blocks that had to be written by now.
    int Wait(uint64_t inHands) {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return handedOver - written <= inHands; });
        return failure != 0 && failedBlock + inHands < handedOver ? failure : 0;
    }
    // Hands over `count` bytes at `bytes`, to stay untouched until written;
    // a slot must be free (Wait(buffers - 1) returned).
    void Start(const uint8_t* bytes, size_t count) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            queue[handedOver % queue.size()] = {bytes, count};
            ++handedOver;
        }
        changed.notify_all();
    }
    // Waits for a write under way; nothing more is written.
    void Stop() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (worker.joinable()) worker.join();
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> hold(mutex);
        for (;;) {
            changed.wait(hold, [this] { return written < handedOver || stopping; });
            if (stopping) return;
            const Piece piece = queue[written % queue.size()];
            const bool skip = failure != 0;
            hold.unlock();
            const int error = skip ? 0 : owner.WriteBlock(piece.bytes, piece.count);
            hold.lock();
            if (error != 0) {
                failure = error;
                failedBlock = written;
            }
            ++written;
            changed.notify_all();
        }
    }

    struct Piece {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
    };
    BlockWriter& owner;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Piece> queue;
    uint64_t handedOver = 0;  // blocks handed over
    uint64_t written = 0;     // blocks written, or skipped after a failure
    int failure = 0;
    uint64_t failedBlock = 0;  // which block failed, when `failure` is set
    bool stopping = false;
    HeldMessages held;
    std::thread worker;  // last: starts once everything above is set
};

BlockWriter::BlockWriter(OutputFile& file, Options options, WrittenHook written)
    : file(file), options(std::move(options)), written(std::move(written)) {
    this->options.buffers = std::max(this->options.buffers, 1);
    this->options.blockSize = std::max<size_t>(this->options.blockSize, 1);
    buffers.resize(static_cast<size_t>(this->options.buffers));
}

BlockWriter::~BlockWriter() { thread.reset(); }

int BlockWriter::WriteBlock(const uint8_t* bytes, size_t count) {
    try {
        file.Write(bytes, count);
    } catch (const FileException& e) {
        return e.OsError() != 0 ? e.OsError() : -1;
    }
    if (written) written(bytes, count);
    return 0;
}

int BlockWriter::Fail(int osError) {
    // Reported once; every later block is dropped.
    if (error == 0 && !stopped) {
        error = osError;
        if (!options.failureText.empty()) ReportOsError(options.failureText.c_str(), osError, file.FinalPath());
    }
    thread.reset();
    return error != 0 ? error : -1;
}

uint8_t* BlockWriter::Next() {
    if (error != 0 || stopped) return nullptr;
    if (current) return current;
    const size_t slot = handedOver % buffers.size();
    if (options.ownThread) {
        if (!thread) {
            try {
                thread = std::make_unique<Thread>(*this, options.buffers);
            } catch (const std::system_error&) {
                options.ownThread = false;  // then every block is written when handed over
            } catch (const std::bad_alloc&) {
                options.ownThread = false;
            }
        }
        // The slot is free once the block it held is written.
        if (thread) {
            if (int failed = thread->Wait(static_cast<uint64_t>(options.buffers) - 1); failed != 0) {
                Fail(failed);
                return nullptr;
            }
        }
    }
    if (!buffers[slot]) {
        try {
            buffers[slot] = std::make_unique_for_overwrite<uint8_t[]>(options.blockSize);
        } catch (const std::bad_alloc&) {
            Fail(ENOMEM);
            return nullptr;
        }
    }
    current = buffers[slot].get();
    return current;
}

int BlockWriter::Put(size_t count) {
    if (error != 0 || stopped) return error != 0 ? error : -1;
    if (!current) return Fail(EINVAL);
    uint8_t* bytes = current;
    current = nullptr;
    appended = 0;
    ++handedOver;
    if (thread) {
        thread->Start(bytes, count);
        return 0;
    }
    if (int failed = WriteBlock(bytes, count); failed != 0) return Fail(failed);
    return 0;
}

int BlockWriter::Append(const void* bytes, size_t count) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        uint8_t* block = Next();
        if (!block) return error != 0 ? error : -1;
        const size_t piece = std::min(count, options.blockSize - appended);
        std::memcpy(block + appended, from, piece);
        appended += piece;
        from += piece;
        count -= piece;
        if (appended == options.blockSize) {
            if (int failed = Put(appended); failed != 0) return failed;
        }
    }
    return 0;
}

int BlockWriter::Finish() {
    if (error != 0 || stopped) return error != 0 ? error : -1;
    if (current && appended > 0) {
        if (int failed = Put(appended); failed != 0) return failed;
    }
    current = nullptr;
    if (thread) {
        const int failed = thread->Wait(0);
        thread.reset();
        if (failed != 0) return Fail(failed);
    }
    return 0;
}

void BlockWriter::Abandon() {
    thread.reset();  // waits for a write under way
    current = nullptr;
    stopped = true;
}

} // namespace orvandel

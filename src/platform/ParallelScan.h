// The one way a scan over many records runs on both processors: the range
// is cut into pieces, the pieces of its first half are scanned on the
// calling thread and those of its second half on a thread of its own, and
// each piece's result is then handed to the caller in range order, on the
// calling thread. Pieces share nothing but what the scan reads, so no scan
// needs a lock of its own.
//
// An exception thrown by a piece on either thread stops both halves at their
// next piece; once both threads have stopped it is rethrown on the calling
// thread (the first half's, when both threw). Nothing ends in
// std::terminate. The second half's messages are held and shown through the
// caller's sink, on the calling thread, in the order raised, once both
// halves have stopped and before anything is rethrown or joined; the second
// half reports no progress (see ThreadSinks.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ThreadSinks.h"

namespace orvandel {

struct ScanPlan {
    int64_t pieceSize = 1;
    // Ranges shorter than this are scanned on the calling thread alone.
    int64_t twoThreadsFrom = 2;
};

// Calls `scan(begin, end)` for each piece of [first, last), then `join` with
// each piece's result in range order. `progress(done)`, when given, is told
// on the calling thread after each of its pieces how far the whole scan has
// come (the halves go at about the same pace); what it throws ends the scan
// as a piece's exception does.
template <typename Result>
void ScanInPieces(int64_t first, int64_t last, const ScanPlan& plan,
                  const std::function<Result(int64_t begin, int64_t end)>& scan,
                  const std::function<void(Result&&)>& join,
                  const std::function<void(int64_t done)>& progress = {}) {
    if (last <= first) return;
    const int64_t size = std::max<int64_t>(plan.pieceSize, 1);
    std::vector<int64_t> starts;  // piece k is [starts[k], starts[k + 1])
    for (int64_t at = first; at < last; at += std::min(size, last - at)) starts.push_back(at);
    starts.push_back(last);
    const size_t pieces = starts.size() - 1;
    std::vector<Result> results(pieces);
    std::atomic<bool> stop{false};

    // Scans pieces [from, to), keeping the first exception.
    const auto half = [&](size_t from, size_t to, std::exception_ptr& thrown, bool report) {
        for (size_t k = from; k < to && !stop.load(std::memory_order_relaxed); ++k) {
            try {
                results[k] = scan(starts[k], starts[k + 1]);
                // Progress may throw too (a cancelled run): it stops both
                // halves like a piece's exception.
                if (report && progress) {
                    const int64_t own = starts[k + 1] - first;
                    progress(to < pieces ? std::min(last - first, 2 * own) : own);
                }
            } catch (...) {
                thrown = std::current_exception();
                stop.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };

    std::exception_ptr firstThrown, secondThrown;
    size_t split = pieces;
    HeldMessages held;  // the second half's
    {
        std::jthread second;
        if (pieces >= 2 && last - first >= plan.twoThreadsFrom) {
            split = pieces / 2;
            try {
                second = std::jthread([&, from = split] {
                    HelperThreadSinks installed(held);
                    half(from, pieces, secondThrown, false);
                });
            } catch (const std::system_error&) {
                split = pieces;  // no second thread: the caller scans everything
            }
        }
        half(0, split, firstThrown, true);
    }  // the second thread has stopped here
    held.Deliver();
    if (firstThrown) std::rethrow_exception(firstThrown);
    if (secondThrown) std::rethrow_exception(secondThrown);
    for (Result& result : results) join(std::move(result));
}

} // namespace orvandel

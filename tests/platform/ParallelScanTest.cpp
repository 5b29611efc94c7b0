// The scan primitive: pieces on two threads, results joined in range order,
// and an exception on either thread rethrown on the caller's once both have
// stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Message.h"
#include "platform/ParallelScan.h"

namespace orvandel {
namespace {

constexpr int64_t Last = 1000;
const ScanPlan Plan{64, 128};

TEST(ParallelScanTest, ResultsAreJoinedInRangeOrder) {
    std::vector<std::pair<int64_t, int64_t>> joined;
    std::atomic<int> otherThread{0};
    const auto caller = std::this_thread::get_id();
    ScanInPieces<std::pair<int64_t, int64_t>>(
        10, Last, Plan,
        [&](int64_t begin, int64_t end) {
            if (std::this_thread::get_id() != caller) ++otherThread;
            return std::make_pair(begin, end);
        },
        [&](std::pair<int64_t, int64_t>&& piece) { joined.push_back(piece); });
    ASSERT_FALSE(joined.empty());
    EXPECT_EQ(joined.front().first, 10);
    EXPECT_EQ(joined.back().second, Last);
    for (size_t k = 1; k < joined.size(); ++k) EXPECT_EQ(joined[k].first, joined[k - 1].second);
    EXPECT_GT(otherThread.load(), 0);  // the second half ran beside the first
}

struct ThrowCase {
    const char* name;
    bool firstHalf, secondHalf;
    // Which exception may reach the caller: when both halves throw, the one
    // that throws first stops the other, which may not get to throw at all.
    std::vector<std::string> expected;
};

TEST(ParallelScanTest, ExceptionOnEitherThreadReachesTheCaller) {
    const ThrowCase cases[] = {
        {"first half", true, false, {"first"}},
        {"second half", false, true, {"second"}},
        {"both halves", true, true, {"first", "second"}},
    };
    for (const ThrowCase& c : cases) {
        bool joinedAny = false;
        std::string caught;
        try {
            ScanInPieces<int>(
                0, Last, Plan,
                [&](int64_t begin, int64_t) {
                    if (begin >= Last / 2 && c.secondHalf) throw std::runtime_error("second");
                    if (begin < Last / 2 && begin >= 64 && c.firstHalf) throw std::runtime_error("first");
                    return 0;
                },
                [&](int&&) { joinedAny = true; });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), caught), c.expected.end())
            << c.name << ": " << caught;
        EXPECT_FALSE(joinedAny) << c.name;  // nothing is joined after a throw
    }
}

// Progress that throws (a cancelled run) stops the second half at its next
// piece, as a piece's exception does, and the second half's messages are
// still shown on the caller's thread.
TEST(ParallelScanTest, ProgressThatThrowsStopsBothHalves) {
    RecordingMessageSink shown;
    ScopedMessageSink installed(shown);
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> thrown{false};
    std::atomic<int> secondPieces{0};
    bool caught = false;
    try {
        ScanInPieces<int>(
            0, Last, Plan,
            [&](int64_t begin, int64_t) {
                if (std::this_thread::get_id() != caller && secondPieces++ == 0) {
                    ShowMessage("second half");
                    // Until the first half has thrown, and a while for it to stop this one.
                    while (!thrown) std::this_thread::yield();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                return static_cast<int>(begin);
            },
            [&](int&&) { ADD_FAILURE() << "nothing is joined after a throw"; },
            [&](int64_t) {
                while (secondPieces == 0) std::this_thread::yield();
                thrown = true;
                throw std::runtime_error("cancelled");
            });
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_LT(secondPieces.load(), static_cast<int>((Last / Plan.pieceSize + 1) / 2));
    EXPECT_EQ(shown.messages, std::vector<std::string>{"second half"});
}

TEST(ParallelScanTest, ShortRangeStaysOnTheCallersThread) {
    const auto caller = std::this_thread::get_id();
    int pieces = 0;
    ScanInPieces<int>(
        0, 100, Plan,
        [&](int64_t, int64_t) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            return 1;
        },
        [&](int&& one) { pieces += one; });
    EXPECT_EQ(pieces, 2);
}

} // namespace
} // namespace orvandel

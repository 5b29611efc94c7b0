// Sinks are per thread: a sink installed on one thread is not another
// thread's, and the threads the platform starts for a caller (the scan's
// second half, a background task, the block writer's thread) show messages
// through the caller's sink, on the caller's thread, once they joined.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/BackgroundTask.h"
#include "platform/BlockWriter.h"
#include "platform/Message.h"
#include "platform/OutputFile.h"
#include "platform/ParallelScan.h"
#include "platform/Progress.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

// Messages from several threads at once.
class LockedSink : public MessageSink {
public:
    void Show(const std::string& text) override {
        std::lock_guard<std::mutex> hold(mutex);
        messages.insert(text);
    }
    std::set<std::string> Messages() {
        std::lock_guard<std::mutex> hold(mutex);
        return messages;
    }

private:
    std::mutex mutex;
    std::set<std::string> messages;
};

TEST(ThreadSinksTest, AnotherThreadKeepsItsOwnSinks) {
    RecordingMessageSink mine;
    test::RecordingProgressSink myProgress;
    ScopedMessageSink installed(mine);
    ScopedProgressSink progressInstalled(myProgress);
    MessageSink* othersMessages = nullptr;
    ProgressSink* othersProgress = &myProgress;
    std::thread([&] {
        othersMessages = CurrentMessageSink();
        othersProgress = CurrentProgressSink();
    }).join();
    EXPECT_NE(othersMessages, &mine);
    EXPECT_EQ(othersProgress, nullptr);
    EXPECT_EQ(CurrentMessageSink(), &mine);
}

TEST(ThreadSinksTest, HelperThreadsUseTheCallersSinks) {
    LockedSink sink;
    ScopedMessageSink installed(sink);
    const auto caller = std::this_thread::get_id();
    const auto show = [&](const std::string& text) {
        ShowMessage(text + (std::this_thread::get_id() == caller ? " (caller)" : " (helper)"));
    };

    ScanInPieces<int>(
        0, 4, ScanPlan{1, 2},
        [&](int64_t begin, int64_t) {
            show("piece " + std::to_string(begin));
            return 0;
        },
        [](int&&) {});
    BackgroundTask task([&] { show("task"); });
    task.Wait();

    test::TempDir dir;
    OutputFile file;
    ASSERT_EQ(file.Create(dir.File("out.bin")), 0);
    BlockWriter::Options options;
    options.blockSize = 4;
    options.ownThread = true;
    BlockWriter writer(file, options, [&](const uint8_t*, size_t) { show("block"); });
    ASSERT_EQ(writer.Append("12345678", 8), 0);
    ASSERT_EQ(writer.Finish(), 0);

    const std::set<std::string> expected{"piece 0 (caller)", "piece 1 (caller)", "piece 2 (helper)",
                                         "piece 3 (helper)", "task (helper)",   "block (helper)"};
    EXPECT_EQ(sink.Messages(), expected);
}

// Notes each message with the thread that showed it.
class ThreadNotingSink : public MessageSink {
public:
    void Show(const std::string& text) override {
        std::lock_guard<std::mutex> hold(mutex);
        shown.emplace_back(std::this_thread::get_id(), text);
    }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<std::string> texts;
        for (const auto& [thread, text] : shown) texts.push_back(text);
        return texts;
    }
    bool AllOn(std::thread::id thread) {
        std::lock_guard<std::mutex> hold(mutex);
        for (const auto& shownOn : shown)
            if (shownOn.first != thread) return false;
        return true;
    }

private:
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, std::string>> shown;
};

// The second half's messages are held while it runs and shown in the order
// raised, on the calling thread, after the first half's and before any
// result is joined; also when a piece throws. The second half has no
// progress sink of its own.
TEST(ThreadSinksTest, SecondHalfMessagesArriveOnTheCallingThreadAfterTheJoinInOrder) {
    for (const bool secondHalfThrows : {false, true}) {
        ThreadNotingSink sink;
        ScopedMessageSink installed(sink);
        test::RecordingProgressSink progress;
        ScopedProgressSink progressInstalled(progress);
        const auto caller = std::this_thread::get_id();
        std::atomic<bool> helperSawOwnSinks{true};
        // The first half has done its pieces: a throw stops the other half
        // at its next piece, so the throw waits for that (for a while).
        std::atomic<bool> firstHalfDone{false};
        try {
            ScanInPieces<int>(
                0, 4, ScanPlan{1, 2},
                [&](int64_t begin, int64_t) {
                    const std::string piece = "piece " + std::to_string(begin);
                    if (std::this_thread::get_id() != caller) {
                        if (CurrentMessageSink() == &sink || CurrentProgressSink() != nullptr) helperSawOwnSinks = false;
                        ShowMessage(piece + " a");
                        ShowMessage(piece + " b");
                        if (secondHalfThrows && begin == 3) {
                            for (int wait = 0; wait < 5000 && !firstHalfDone; ++wait)
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            throw std::runtime_error("failed");
                        }
                    } else {
                        ShowMessage(piece);
                        if (begin == 1) firstHalfDone = true;
                    }
                    return 0;
                },
                [&](int&&) { ShowMessage("joined"); });
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(secondHalfThrows);
        }
        const std::vector<std::string> shownAfterTheScan = sink.Texts();
        std::vector<std::string> expected{"piece 0", "piece 1", "piece 2 a", "piece 2 b", "piece 3 a", "piece 3 b"};
        if (!secondHalfThrows) expected.insert(expected.end(), 4, "joined");
        EXPECT_EQ(shownAfterTheScan, expected) << secondHalfThrows;
        EXPECT_TRUE(sink.AllOn(caller)) << secondHalfThrows;
        EXPECT_TRUE(helperSawOwnSinks) << secondHalfThrows;
    }
}

// A background task's messages wait for Wait; the block writer's thread's
// for Finish. Both arrive on the thread that started the work.
TEST(ThreadSinksTest, TaskAndWriterMessagesArriveWhenTheWorkJoins) {
    ThreadNotingSink sink;
    ScopedMessageSink installed(sink);
    const auto caller = std::this_thread::get_id();

    std::atomic<bool> done{false};
    BackgroundTask task([&] {
        ShowMessage("task 1");
        ShowMessage("task 2");
        done = true;
    });
    while (!done) std::this_thread::yield();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    task.Wait();
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"task 1", "task 2"}));

    test::TempDir dir;
    OutputFile file;
    ASSERT_EQ(file.Create(dir.File("out.bin")), 0);
    BlockWriter::Options options;
    options.blockSize = 4;
    options.ownThread = true;
    options.buffers = 2;
    int blocks = 0;
    BlockWriter writer(file, options, [&](const uint8_t*, size_t) { ShowMessage("block " + std::to_string(blocks++)); });
    ASSERT_EQ(writer.Append("123456789abc", 12), 0);
    ASSERT_EQ(writer.Finish(), 0);
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"task 1", "task 2", "block 0", "block 1", "block 2"}));
    EXPECT_TRUE(sink.AllOn(caller));
}

} // namespace
} // namespace orvandel

// Sinks are per thread: a sink installed on one thread is not another
// thread's, and the threads the platform starts for a caller (the scan's
// second half, a background task, the block writer's thread) show messages
// through the caller's sink.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>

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

} // namespace
} // namespace orvandel

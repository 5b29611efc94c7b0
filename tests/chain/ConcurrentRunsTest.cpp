// Two runs of the chain at once, on threads of their own, as process --jobs
// runs them: each run's messages and progress windows reach the sinks its
// own thread installed, and nothing of the other run's.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chain/ProcessingChain.h"
#include "platform/Message.h"
#include "platform/Progress.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::TempDir;

struct RunFiles {
    std::string video;   // a recording with a duplicate and a gap
    std::string events;  // an event file, which the chain refuses with a message naming it
};

RunFiles WriteRunFiles(const TempDir& dir, const std::string& name) {
    test::RecordFileSpec video;
    video.timestamps = {10000000, 10033333, 10034000, 10066666, 10100000, 10133333};
    video.contentIds = {0, 1, 1, 3, 4, 5};
    test::RecordFileSpec events;
    events.fileType = FileTypeQev;
    events.withHeader = false;
    events.timestamps = {10, 20, 30};
    return {test::WriteRecordFile(dir.File(name + ".qvt"), video),
            test::WriteRecordFile(dir.File(name + ".qev"), events)};
}

// Two threads meet here: each waits until both have arrived. (Not
// std::barrier: libstdc++ 12 waits for it through a pool of condition
// variables on MinGW that can lose a wake-up, and both threads then sleep
// for ever.)
class Meeting {
public:
    void ArriveAndWait() {
        std::unique_lock hold(lock);
        const int round = arrived++ / 2;
        changed.notify_all();
        changed.wait(hold, [&] { return arrived >= 2 * (round + 1); });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
};

struct Seen {
    std::vector<std::string> messages;
    std::vector<test::RecordingProgressSink::Window> windows;
};

// Runs the chain on the recording, then on the event file, with sinks of
// its own installed on the calling thread; `together` (when given) is met
// once the sinks are installed and again before they are removed.
Seen RunBoth(const RunFiles& files, Meeting* together) {
    RecordingMessageSink messages;
    test::RecordingProgressSink progress;
    ScopedMessageSink messagesInstalled(messages);
    ScopedProgressSink progressInstalled(progress);
    if (together) together->ArriveAndWait();
    ProcessingChain chain;
    ChainSettings settings;
    settings.steps.duplicates = DuplicatesParameters{};
    settings.steps.smoothing = SmoothingParameters{};
    settings.inputFileName = files.video;
    EXPECT_TRUE(chain.Run(settings).Complete());
    settings.inputFileName = files.events;
    EXPECT_FALSE(chain.Run(settings).Complete());
    if (together) together->ArriveAndWait();
    return {messages.messages, progress.windows};
}

TEST(ConcurrentRuns, EachRunHasItsOwnSinks) {
    TempDir dir;
    const RunFiles first = WriteRunFiles(dir, "first"), second = WriteRunFiles(dir, "second");
    // What one run shows alone.
    const Seen alone = RunBoth(first, nullptr);
    ASSERT_EQ(alone.messages.size(), 1u);
    ASSERT_FALSE(alone.windows.empty());

    for (int round = 0; round < 5; ++round) {
        Meeting together;
        Seen seenFirst, seenSecond;
        std::thread other([&] { seenSecond = RunBoth(second, &together); });
        seenFirst = RunBoth(first, &together);
        other.join();

        for (const auto& [seen, own, others] :
             {std::tuple{&seenFirst, first.events, second.events}, std::tuple{&seenSecond, second.events, first.events}}) {
            SCOPED_TRACE(own);
            ASSERT_EQ(seen->messages.size(), 1u);
            EXPECT_NE(seen->messages[0].find(own), std::string::npos) << seen->messages[0];
            EXPECT_EQ(seen->messages[0].find(others), std::string::npos) << seen->messages[0];
            ASSERT_EQ(seen->windows.size(), alone.windows.size());
            for (size_t i = 0; i < alone.windows.size(); ++i) {
                EXPECT_EQ(seen->windows[i].caption, alone.windows[i].caption);
                EXPECT_EQ(seen->windows[i].positions, alone.windows[i].positions);
                EXPECT_TRUE(seen->windows[i].closed);
            }
        }
    }
}

} // namespace
} // namespace orvandel

// A run cancelled through its progress: at each kind of moment (while a step
// decides, while it writes, between two steps, in each write mode) the run
// ends as Cancelled, the files completed before stay whole, and nothing of
// the file being written is left, under its name or a hidden one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chain/ProcessingChain.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "support/ChainSupport.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::TempDir;

// When the sink asks for the run to stop.
enum class Moment {
    AtShow,      // as the phase of `caption` is shown: it stops before its first step
    AtPosition,  // once the phase of `caption` has drawn its bar at `position` or beyond
    AfterClose,  // once the phase of `caption` has ended: the next phase stops at its start
};

// Records the phases and asks for the run to stop at one moment.
class CancellingSink : public test::RecordingProgressSink {
public:
    CancellingSink(std::string caption, Moment moment, int32_t position)
        : caption(std::move(caption)), moment(moment), position(position) {}
    void Show() override {
        RecordingProgressSink::Show();
        if (moment == Moment::AtShow && windows.back().caption == caption) cancel = true;
    }
    void SetPos(int32_t at) override {
        RecordingProgressSink::SetPos(at);
        if (moment == Moment::AtPosition && windows.back().caption == caption && at >= position) cancel = true;
    }
    void Close() override {
        RecordingProgressSink::Close();
        if (moment == Moment::AfterClose && windows.back().caption == caption) cancel = true;
    }
    bool CancelRequested() const override { return cancel; }

private:
    std::string caption;
    Moment moment;
    int32_t position;
    bool cancel = false;
};

constexpr int Records = 3000;  // about three blocks of the video writer

// A recording with a duplicate and two records out of order, so that every
// step has something to do.
test::RecordFileSpec Recording() {
    test::RecordFileSpec fileSpec;
    for (int i = 0; i < Records; ++i) {
        fileSpec.timestamps.push_back(10000000 + 33333LL * i);
        fileSpec.contentIds.push_back(i);
    }
    fileSpec.timestamps[101] = fileSpec.timestamps[100] + 5;
    fileSpec.contentIds[101] = 100;
    std::swap(fileSpec.timestamps[200], fileSpec.timestamps[201]);
    return fileSpec;
}

struct CancelCase {
    const char* name;
    WriteMode mode;
    const char* caption;
    Moment moment;
    int32_t position;
    ChainStatus status;
    // The suffixes of the files kept, in the order written.
    std::vector<std::string> kept;
};

const char DuplicateSearch[] = "Duplicate Record Removal - Phase 1 of 2 - Searching for duplicates";
const char DuplicateWriting[] = "Duplicate Record Removal - Phase 2 of 2 - Writing new Video File";
const char SmoothingDeciding[] = "Record Smoothing- Phase 1 of 2 - Computing Modified Timestamp List";
const char SmoothingWriting[] = "Record Smoothing - Phase 2 of 2 - Writing new Video File";

const std::vector<std::string> ThroughOrder = {"_DupEV.qev",
                                               "_DupRem.qvt",
                                               "_DupRem_PrcFields.qvt",
                                               "_DupRem_PrcFields_OrdCor.qvt",
                                               "_DupRem_PrcFields_OrdCorEvOg.qev",
                                               "_DupRem_PrcFields_OrdCorEvMod.qev"};

std::vector<CancelCase> Cases() {
    std::vector<std::string> everyFile = ThroughOrder;
    everyFile.push_back("_DupRem_PrcFields_OrdCor_Smoothed.qvt");
    return {
        {"as the first step starts", WriteMode::EveryStep, DuplicateSearch, Moment::AtShow, 0,
         ChainStatus::Cancelled, {}},
        {"while the first video file is written, after its event file", WriteMode::EveryStep, DuplicateWriting,
         Moment::AtPosition, 2000, ChainStatus::Cancelled, {"_DupEV.qev"}},
        {"between two steps", WriteMode::EveryStep, DuplicateWriting, Moment::AfterClose, 0,
         ChainStatus::Cancelled, {"_DupEV.qev", "_DupRem.qvt"}},
        {"while the last step decides", WriteMode::EveryStep, SmoothingDeciding, Moment::AtPosition, 1000,
         ChainStatus::Cancelled, ThroughOrder},
        {"while the last video file is written", WriteMode::EveryStep, SmoothingWriting, Moment::AtPosition, 2000,
         ChainStatus::Cancelled, ThroughOrder},
        {"after the last phase: too late", WriteMode::EveryStep, SmoothingWriting, Moment::AfterClose, 0,
         ChainStatus::Complete, everyFile},
        {"final only, while a step decides", WriteMode::FinalOnly, SmoothingDeciding, Moment::AtPosition, 1000,
         ChainStatus::Cancelled, {}},
        {"final only, while the last video file is written", WriteMode::FinalOnly, SmoothingWriting,
         Moment::AtPosition, 2000, ChainStatus::Cancelled,
         {"_DupEV.qev", "_DupRem_PrcFields_OrdCorEvOg.qev", "_DupRem_PrcFields_OrdCorEvMod.qev"}},
        {"dry run", WriteMode::DryRun, SmoothingDeciding, Moment::AtPosition, 1000, ChainStatus::Cancelled, {}},
    };
}

TEST(CancelTest, CompletedFilesStayAndNothingPartialIsLeft) {
    // The files of a run that is not cancelled, to compare the kept ones with.
    TempDir reference;
    {
        ChainSettings settings;
        settings.inputFileName = test::WriteRecordFile(reference.File("run.qvt"), Recording());
        settings.steps = test::FourSteps();
        ProcessingChain chain;
        ASSERT_TRUE(chain.Run(settings).Complete());
    }
    // Where the file system gives a file no name until it is complete, and
    // where it has a hidden one until then.
    for (const bool hiddenNames : {false, true})
    for (const CancelCase& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + (hiddenNames ? ", hidden temporary names" : ""));
        fault::RefuseUnnamedFiles(hiddenNames);
        TempDir dir;
        ChainSettings settings;
        settings.inputFileName = test::WriteRecordFile(dir.File("run.qvt"), Recording());
        settings.steps = test::FourSteps();
        settings.writeMode = c.mode;
        CancellingSink sink(c.caption, c.moment, c.position);
        ScopedProgressSink installed(sink);
        RecordingMessageSink messages;
        ScopedMessageSink shown(messages);
        ProcessingChain chain;
        const RunResult result = chain.Run(settings);

        EXPECT_EQ(result.status, c.status);
        std::vector<std::string> expected;
        for (const std::string& suffix : c.kept) expected.push_back(dir.File("run" + suffix));
        EXPECT_EQ(result.outputs, expected);
        // The folder holds the input and the kept files, nothing else.
        std::vector<std::string> listed{"run.qvt"};
        for (const std::string& suffix : c.kept) listed.push_back("run" + suffix);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(dir.List(), listed);
        for (const std::string& suffix : c.kept)
            EXPECT_EQ(test::ReadFileBytes(dir.File("run" + suffix)), test::ReadFileBytes(reference.File("run" + suffix)))
                << suffix;
        // Cancelling is no failure: nothing to say.
        EXPECT_TRUE(messages.messages.empty());
        // Every phase window was closed.
        for (const auto& window : sink.windows) EXPECT_TRUE(window.closed) << window.caption;
        if (c.status == ChainStatus::Cancelled) {
            EXPECT_FALSE(result.Complete());
            EXPECT_FALSE(result.Completed(StepKind::Smoothing));
        }
    }
    fault::Reset();
}

// A chain cancelled once runs again as if nothing had happened.
TEST(CancelTest, TheNextRunIsWhole) {
    TempDir dir;
    ChainSettings settings;
    settings.inputFileName = test::WriteRecordFile(dir.File("run.qvt"), Recording());
    settings.steps = test::FourSteps();
    ProcessingChain chain;
    {
        CancellingSink sink(SmoothingWriting, Moment::AtPosition, 1000);
        ScopedProgressSink installed(sink);
        ASSERT_EQ(chain.Run(settings).status, ChainStatus::Cancelled);
    }
    const RunResult again = chain.Run(settings);
    EXPECT_TRUE(again.Complete());
    EXPECT_EQ(again.outputs.size(), 7u);
    EXPECT_EQ(test::CountOf(again, StepKind::Duplicates), 1);
    EXPECT_EQ(test::VideoTimestampsOf(again.lastFileName).size(), size_t{Records - 1});
}

} // namespace
} // namespace orvandel

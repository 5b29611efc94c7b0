// An input that another program shortens or rewrites while a run reads it:
// the step that reads it fails with one message naming the file, nothing of
// that step's video file is left, and the files completed before stay and
// are listed. The change is made by the test seam when a read first reaches
// a chosen record, while reading the timestamps, comparing records or
// copying them into a new file.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

#include "chain/ProcessingChain.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::TempDir;

constexpr int32_t Records = 3000;
// The record where the file changes: the file is cut there, or its first
// byte is rewritten. Far enough from the end that whole pages are cut off.
constexpr int32_t ChangedRecord = 2000;
constexpr uint64_t ChangedOffset = HeaderSize + static_cast<uint64_t>(ChangedRecord) * VideoRecordSize;

std::string ChangedMessage(const std::string& input) {
    return "Error; the input file " + input +
           " changed while it was being read (another program shortened or rewrote it); processing stopped.";
}

enum Steps : unsigned { Dup = 1, Fields = 2, Order = 4, Smooth = 8, NoBins = 16, All = Dup | Fields | Order | Smooth };

struct Case {
    const char* name;
    unsigned steps;
    WriteMode mode;
    fault::InputChange change;
    // Reads that reach the record before the one that changes the file: the
    // timestamps are read once, then each video file written copies it.
    int skip;
    StepKind failedStep;
    std::vector<std::string> outputs;  // suffixes of the files completed
};

class InputChangeTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { fault::Reset(); }

    TempDir dir;
    RecordingMessageSink messages;
    ScopedMessageSink scoped{messages};
};

TEST_P(InputChangeTest, StepFailsWithOneMessageAndKeepsEarlierFiles) {
    const Case& c = GetParam();
#ifdef _WIN32
    if (c.change == fault::InputChange::Truncate)
        GTEST_SKIP() << "Windows refuses to shorten a file while it is mapped";
#endif
    test::RecordFileSpec fileSpec;
    for (int32_t i = 0; i < Records; ++i) fileSpec.timestamps.push_back(10000000 + 33333 * int64_t{i});
    // A few records out of order, and one duplicate well before the change.
    std::swap(fileSpec.timestamps[100], fileSpec.timestamps[101]);
    fileSpec.timestamps[51] = fileSpec.timestamps[50] + 7;
    fileSpec.contentIds.resize(Records);
    for (int32_t i = 0; i < Records; ++i) fileSpec.contentIds[i] = i == 51 ? 50 : i;
    const std::string input = test::WriteRecordFile(dir.File("in.qvt"), fileSpec);
    // Written an hour ago: a rewrite now changes its modification time,
    // however coarse the file system's clock.
    std::filesystem::last_write_time(input, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

    ChainSettings settings;
    settings.inputFileName = input;
    if (c.steps & Dup) settings.steps.duplicates = DuplicatesParameters{};
    if (c.steps & Fields) settings.steps.fields = FieldsParameters{};
    if (c.steps & Order) settings.steps.order = OrderParameters{};
    if (c.steps & (Smooth | NoBins))
        settings.steps.smoothing = SmoothingParameters{(c.steps & NoBins) ? SmoothingGrid::Unbinned : SmoothingGrid::Binned, {}};
    settings.writeMode = c.mode;
    fault::ArmInputChange(c.change, "in.qvt", ChangedOffset, c.skip);

    ProcessingChain chain;
    const RunResult outcome = chain.Run(settings);

    EXPECT_FALSE(fault::InputChangeArmed()) << "the file was never changed";
    EXPECT_EQ(outcome.status, ChainStatus::StepFailed);
    EXPECT_EQ(outcome.failedStep, c.failedStep);
    EXPECT_EQ(messages.messages, std::vector<std::string>{ChangedMessage(input)});
    std::vector<std::string> expected, listed = {"in.qvt"};
    for (const std::string& suffix : c.outputs) {
        expected.push_back(dir.File("in" + suffix));
        listed.push_back("in" + suffix);
    }
    EXPECT_EQ(outcome.outputs, expected);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(dir.List(), listed);  // no temporary file either
}

using fault::InputChange;
constexpr auto Cut = InputChange::Truncate;
constexpr auto Rewrite = InputChange::Rewrite;
constexpr auto Every = WriteMode::EveryStep;

INSTANTIATE_TEST_SUITE_P(
    EachStepAndTheChain, InputChangeTest,
    ::testing::Values(
        // Each correction alone, cut while its timestamps are read and while
        // its video file is written.
        Case{"DuplicatesReading", Dup, Every, Cut, 0, StepKind::Duplicates, {}},
        Case{"DuplicatesWriting", Dup, Every, Cut, 1, StepKind::Duplicates, {"_DupEV.qev"}},
        Case{"FieldsReading", Fields, Every, Cut, 0, StepKind::Fields, {}},
        Case{"FieldsWriting", Fields, Every, Cut, 1, StepKind::Fields, {}},
        Case{"OrderReading", Order, Every, Cut, 0, StepKind::Order, {}},
        Case{"OrderWriting", Order, Every, Cut, 1, StepKind::Order, {}},
        Case{"SmoothingReading", Smooth, Every, Cut, 0, StepKind::Smoothing, {}},
        Case{"SmoothingWriting", Smooth, Every, Cut, 1, StepKind::Smoothing, {}},
        Case{"SmoothingNoBinsWriting", NoBins, Every, Cut, 1, StepKind::Smoothing, {}},
        // The chain: cut while the third step writes; in the final-only mode
        // while the last video file is written; in a dry run while reading.
        Case{"ChainThirdStepWriting", All, Every, Cut, 3, StepKind::Order,
             {"_DupEV.qev", "_DupRem.qvt", "_DupRem_PrcFields.qvt"}},
        Case{"ChainFinalOnlyWriting", All, WriteMode::FinalOnly, Cut, 1, StepKind::Smoothing,
             {"_DupEV.qev", "_DupRem_PrcFields_OrdCorEvOg.qev", "_DupRem_PrcFields_OrdCorEvMod.qev"}},
        Case{"ChainDryRunReading", All, WriteMode::DryRun, Cut, 0, StepKind::Duplicates, {}},
        // Changed in place, the size the same: while reading, and while the
        // second step of the chain writes.
        Case{"OrderRewrittenReading", Order, Every, Rewrite, 0, StepKind::Order, {}},
        Case{"ChainRewrittenSecondStepWriting", All, Every, Rewrite, 2, StepKind::Fields,
             {"_DupEV.qev", "_DupRem.qvt"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvandel

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>

#include "chain/ProcessingChain.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::TempDir;

class ProcessingChainTest : public ::testing::Test {
protected:
    // Records 0, 400, 430 (a repeat of 400), then a record one NTSC period
    // after record 3 placed three records later, and a backward step.
    std::string WriteInput(const std::string& name = "run.qvt") {
        test::RecordFileSpec fileSpec;
        fileSpec.timestamps = {0, 400, 430, 100000, 100100, 200000, 116675, 120000, 90000, 300000};
        // Well after time zero, so that smoothing never reaches below it.
        for (int64_t& t : fileSpec.timestamps) t += 10000000;
        fileSpec.contentIds = {0, 1, 1, 3, 4, 5, 6, 7, 8, 9};
        return test::WriteRecordFile(dir.File(name), fileSpec);
    }

    TempDir dir;
    ProcessingChain chain;
    ChainResults results;
    RecordingMessageSink messages;
    ScopedMessageSink scoped{messages};
};

TEST_F(ProcessingChainTest, EveryStepReadsWhatTheStepBeforeWrote) {
    ChainSettings settings;
    settings.inputFileName = WriteInput();
    settings.performDuplicateRemoval = settings.performFieldsCorrection = true;
    settings.performOrderCorrection = settings.performSmoothing = true;
    ChainOutcome outcome = chain.Run(settings, results);

    EXPECT_TRUE(outcome.Complete());
    EXPECT_EQ(outcome.status, ChainStatus::Complete);
    EXPECT_EQ(outcome.completedSteps.size(), 4u);
    const std::string base = dir.File("run");
    EXPECT_EQ(outcome.outputs, (std::vector<std::string>{
                                   base + "_DupEV.qev",
                                   base + "_DupRem.qvt",
                                   base + "_DupRem_PrcFields.qvt",
                                   base + "_DupRem_PrcFields_OrdCor.qvt",
                                   base + "_DupRem_PrcFields_OrdCorEvOg.qev",
                                   base + "_DupRem_PrcFields_OrdCorEvMod.qev",
                                   base + "_DupRem_PrcFields_OrdCor_Smoothed.qvt",
                               }));
    EXPECT_EQ(outcome.lastFileName, outcome.outputs.back());
    EXPECT_EQ(results.duplicatesFound, 1);
    EXPECT_EQ(results.fieldsCorrected, 1);
    EXPECT_GE(results.outOfOrderFound, 1);
    EXPECT_EQ(test::VideoTimestampsOf(outcome.lastFileName).size(), 9u);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ProcessingChainTest, FieldStandardSelectsThePeriodOfTheFieldsCorrection) {
    test::RecordFileSpec fileSpec;
    fileSpec.timestamps = {0, 5, 100, 16675, 20000};  // 16675 and 20000 both lie 2+ records after 0
    test::WriteRecordFile(dir.File("f.qvt"), fileSpec);
    struct Case {
        FieldStandard standard;
        int64_t movedStamp;  // the timestamp that lands 1 after record 0
    };
    for (const Case& c : {Case{FieldStandard::Ntsc, 16675}, Case{FieldStandard::Pal, 20000}}) {
        ChainSettings settings;
        settings.inputFileName = dir.File("f.qvt");
        settings.performFieldsCorrection = true;
        settings.fieldStandard = c.standard;
        ASSERT_TRUE(chain.Run(settings, results).Complete());
        EXPECT_EQ(results.fieldsCorrected, 1) << c.movedStamp;
        auto stamps = test::VideoTimestampsOf(dir.File("f_PrcFields.qvt"));
        ASSERT_EQ(stamps.size(), 5u);
        EXPECT_EQ(stamps[1], 1) << c.movedStamp;
        EXPECT_EQ(FieldPeriod(c.standard), c.movedStamp);
    }
}

TEST_F(ProcessingChainTest, FirstFailingStepEndsTheChain) {
    struct Case {
        const char* name;
        bool duplicateRemoval;
        bool emptyName;
        ChainStep failedStep;
        size_t messageCount;
    };
    const Case cases[] = {
        // Duplicate removal refuses an empty name without a word.
        {"duplicate removal, no file", true, true, ChainStep::DuplicateRemoval, 0},
        // The order correction cannot open the empty name and says so.
        {"order correction, no file", false, true, ChainStep::OrderCorrection, 1},
    };
    for (const Case& c : cases) {
        messages.messages.clear();
        ChainSettings settings;
        settings.performDuplicateRemoval = c.duplicateRemoval;
        settings.performOrderCorrection = settings.performSmoothing = true;
        ChainOutcome outcome = chain.Run(settings, results);
        EXPECT_FALSE(outcome.Complete()) << c.name;
        EXPECT_EQ(outcome.status, ChainStatus::StepFailed) << c.name;
        EXPECT_EQ(outcome.failedStep, c.failedStep) << c.name;
        EXPECT_TRUE(outcome.completedSteps.empty()) << c.name;
        EXPECT_TRUE(outcome.outputs.empty()) << c.name;
        EXPECT_EQ(messages.messages.size(), c.messageCount) << c.name;
    }
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(ProcessingChainTest, FailingMiddleStepKeepsEarlierOutputs) {
    ChainSettings settings;
    settings.inputFileName = WriteInput();
    settings.performDuplicateRemoval = settings.performFieldsCorrection = true;
    settings.performOrderCorrection = settings.performSmoothing = true;
    fault::Scoped armed(fault::Operation::Create, ENOSPC, "_OrdCor.qvt");
    ChainOutcome outcome = chain.Run(settings, results);
    EXPECT_FALSE(outcome.Complete());
    EXPECT_EQ(outcome.failedStep, ChainStep::OrderCorrection);
    EXPECT_EQ(outcome.completedSteps.size(), 2u);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"run.qvt", "run_DupEV.qev", "run_DupRem.qvt",
                                                    "run_DupRem_PrcFields.qvt"}));
    EXPECT_EQ(messages.messages.size(), 1u);
}

TEST_F(ProcessingChainTest, SmoothingVariantAndOverride) {
    std::string input = test::WriteVideoFile(dir.File("s.qvt"), {700, 795, 805, 900, 1000});
    struct Case {
        bool smoothing;
        bool withoutBinning;
        const char* output;  // empty: no smoothing runs
        std::vector<int64_t> stamps;
    };
    const Case cases[] = {
        {false, true, "", {}},
        {true, false, "s_Smoothed.qvt", {500, 600, 700, 800, 1000}},
        {true, true, "s_SmoothedNoBins.qvt", {600, 700, 800, 900, 1000}},
    };
    for (const Case& c : cases) {
        ChainSettings settings;
        settings.inputFileName = input;
        settings.performSmoothing = c.smoothing;
        settings.withoutBinning = c.withoutBinning;
        settings.framePeriod = 100.0;
        ChainOutcome outcome = chain.Run(settings, results);
        ASSERT_TRUE(outcome.Complete());
        EXPECT_EQ(results.framePeriod, c.smoothing ? 100.0 : 0.0);
        if (*c.output == 0) {
            EXPECT_TRUE(outcome.outputs.empty());
            continue;
        }
        EXPECT_EQ(outcome.outputs, std::vector<std::string>{dir.File(c.output)});
        EXPECT_EQ(test::VideoTimestampsOf(dir.File(c.output)), c.stamps) << c.output;
    }
}

// With every step, a final-only run writes the default run's event files and
// last video file, byte for byte, and leaves files under the intermediate
// names alone; a dry run creates nothing at all and names what the default
// run writes. Both give the default run's results.
TEST_F(ProcessingChainTest, FinalOnlyAndDryRunDecideLikeTheDefaultRun) {
    ChainSettings settings;
    settings.inputFileName = WriteInput();
    settings.performDuplicateRemoval = settings.performFieldsCorrection = true;
    settings.performOrderCorrection = settings.performSmoothing = true;
    const ChainOutcome full = chain.Run(settings, results);
    ASSERT_TRUE(full.Complete());
    const ChainResults fullResults = results;
    std::vector<std::vector<uint8_t>> fullBytes;
    for (const std::string& output : full.outputs) fullBytes.push_back(test::ReadFileBytes(output));

    // Dry run beside the default run's files: nothing is created, not even
    // a temporary file, and nothing changes.
    settings.writeMode = WriteMode::DryRun;
    results = ChainResults{};
    ChainOutcome dry;
    {
        fault::Scoped noCreate(fault::Operation::Create, EIO);
        dry = chain.Run(settings, results);
    }
    EXPECT_TRUE(dry.Complete());
    EXPECT_TRUE(dry.outputs.empty());
    EXPECT_EQ(dry.wouldWrite, full.outputs);
    EXPECT_EQ(dry.completedSteps, full.completedSteps);
    EXPECT_EQ(results.duplicatesFound, fullResults.duplicatesFound);
    EXPECT_EQ(results.fieldsCorrected, fullResults.fieldsCorrected);
    EXPECT_EQ(results.outOfOrderFound, fullResults.outOfOrderFound);
    EXPECT_EQ(results.framePeriod, fullResults.framePeriod);
    for (size_t k = 0; k < full.outputs.size(); ++k)
        EXPECT_EQ(test::ReadFileBytes(full.outputs[k]), fullBytes[k]) << full.outputs[k];

    // Final only: intermediate video files of old stay as they are.
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    for (const std::string& output : full.outputs) test::WriteFileBytes(output, old);
    settings.writeMode = WriteMode::FinalOnly;
    results = ChainResults{};
    const ChainOutcome final = chain.Run(settings, results);
    ASSERT_TRUE(final.Complete());
    std::vector<std::string> expected;
    for (const std::string& output : full.outputs)
        if (output.ends_with(".qev") || output == full.outputs.back()) expected.push_back(output);
    EXPECT_EQ(final.outputs, expected);
    EXPECT_EQ(final.lastFileName, full.lastFileName);
    for (size_t k = 0; k < full.outputs.size(); ++k) {
        const bool written = std::find(expected.begin(), expected.end(), full.outputs[k]) != expected.end();
        EXPECT_EQ(test::ReadFileBytes(full.outputs[k]), written ? fullBytes[k] : old) << full.outputs[k];
    }
    EXPECT_EQ(results.framePeriod, fullResults.framePeriod);
    EXPECT_TRUE(messages.messages.empty());
}

// Final only: a refusal before writing leaves nothing written and the results
// of the steps before it; a failure while writing ends the chain there,
// keeping the files completed before it.
TEST_F(ProcessingChainTest, FinalOnlyEndsAtARefusalOrAFailedFile) {
    ChainSettings settings;
    settings.inputFileName = WriteInput();
    settings.performDuplicateRemoval = settings.performFieldsCorrection = true;
    settings.performOrderCorrection = settings.performSmoothing = true;
    settings.writeMode = WriteMode::FinalOnly;

    settings.framePeriod = 0.0;  // smoothing refuses it
    ChainOutcome refused = chain.Run(settings, results);
    EXPECT_EQ(refused.status, ChainStatus::StepFailed);
    EXPECT_EQ(refused.failedStep, ChainStep::Smoothing);
    EXPECT_EQ(refused.completedSteps.size(), 3u);
    EXPECT_TRUE(refused.outputs.empty());
    EXPECT_EQ(results.duplicatesFound, 1);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"run.qvt"});
    EXPECT_EQ(messages.messages.size(), 1u);

    messages.messages.clear();
    settings.framePeriod.reset();
    fault::Scoped armed(fault::Operation::Create, ENOSPC, "_OrdCorEvOg.qev");
    ChainOutcome failed = chain.Run(settings, results);
    EXPECT_EQ(failed.status, ChainStatus::StepFailed);
    EXPECT_EQ(failed.failedStep, ChainStep::OrderCorrection);
    EXPECT_EQ(failed.completedSteps,
              (std::vector<ChainStep>{ChainStep::DuplicateRemoval, ChainStep::FieldsCorrection}));
    EXPECT_EQ(failed.outputs, std::vector<std::string>{dir.File("run_DupEV.qev")});
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"run.qvt", "run_DupEV.qev"}));
    EXPECT_EQ(messages.messages.size(), 1u);
}

} // namespace
} // namespace orvandel

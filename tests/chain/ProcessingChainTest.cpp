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

    EXPECT_TRUE(outcome.complete);
    EXPECT_FALSE(outcome.failed);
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

TEST_F(ProcessingChainTest, FrameRateChoiceSelectsThePeriodOfTheFieldsCorrection) {
    test::RecordFileSpec fileSpec;
    fileSpec.timestamps = {0, 5, 100, 16675, 20000};  // 16675 and 20000 both lie 2+ records after 0
    test::WriteRecordFile(dir.File("f.qvt"), fileSpec);
    struct Case {
        int frameRateIndex;
        int64_t movedStamp;  // the timestamp that lands 1 after record 0
    };
    for (const Case& c : {Case{0, 16675}, Case{1, 20000}, Case{-1, 16675}}) {
        ChainSettings settings;
        settings.inputFileName = dir.File("f.qvt");
        settings.performFieldsCorrection = true;
        settings.frameRateIndex = c.frameRateIndex;
        ASSERT_TRUE(chain.Run(settings, results).complete);
        EXPECT_EQ(results.fieldsCorrected, 1) << c.frameRateIndex;
        auto stamps = test::VideoTimestampsOf(dir.File("f_PrcFields.qvt"));
        ASSERT_EQ(stamps.size(), 5u);
        EXPECT_EQ(stamps[1], 1) << c.frameRateIndex;
        EXPECT_EQ(FramePeriodCode(c.frameRateIndex), c.movedStamp);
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
        EXPECT_FALSE(outcome.complete) << c.name;
        EXPECT_TRUE(outcome.failed) << c.name;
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
    EXPECT_FALSE(outcome.complete);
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
        settings.overrideFrameRate = true;
        results.calculatedFrameRate = 100.0;
        ChainOutcome outcome = chain.Run(settings, results);
        ASSERT_TRUE(outcome.complete);
        EXPECT_EQ(results.calculatedFrameRate, 100.0);
        if (*c.output == 0) {
            EXPECT_TRUE(outcome.outputs.empty());
            continue;
        }
        EXPECT_EQ(outcome.outputs, std::vector<std::string>{dir.File(c.output)});
        EXPECT_EQ(test::VideoTimestampsOf(dir.File(c.output)), c.stamps) << c.output;
    }
}

} // namespace
} // namespace orvandel

/*
 * Runs ProcessingChain::Run end to end on small record files in a temporary folder for each test.
 * It checks which steps complete, which files appear under which derived names, what reaches the
 * message sink, and how write modes and injected file errors change these results. Each fixture
 * test shares one folder, one chain reused for several runs, and a recording sink installed for
 * the fixture's lifetime, so every message a run shows lands in messages. Steps are switched on by
 * giving parameters to members of settings.steps. A run reports its status, failedStep, per-step
 * results and its outputs in order of writing.
 */
#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <gtest/gtest.h>

#include "chain/ProcessingChain.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "support/ChainSupport.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::TempDir;

// Each test gets a fresh folder, chain and sink; members are built in declaration order, so the
// sink exists before scoped installs it and outlives it on destruction.
class ProcessingChainTest : public ::testing::Test {
protected:
    // Records 0, 400, 430 (a repeat of 400), then a record one NTSC period
    // after record 3 placed three records later, and a backward step.
    std::string WriteInput(const std::string& name = "run.qvt") {
        test::RecordFileSpec fileSpec;
        // Ten timestamps paired one to one with the ten contentIds below; the first test expects
        // nine records after the whole chain, one fewer than these.
        fileSpec.timestamps = {0, 400, 430, 100000, 100100, 200000, 116675, 120000, 90000, 300000};
        // Well after time zero, so that smoothing never reaches below it.
        for (int64_t& t : fileSpec.timestamps) t += 10000000;
        fileSpec.contentIds = {0, 1, 1, 3, 4, 5, 6, 7, 8, 9};
        // Returns the path written, which tests pass straight on as settings.inputFileName.
        return test::WriteRecordFile(dir.File(name), fileSpec);
    }

    // Every output lands here beside the input, so dir.List() shows exactly what a run created.
    TempDir dir;
    ProcessingChain chain;
    RecordingMessageSink messages;
    // Installed for the fixture's whole life, so messages from every Run in a test accumulate
    // until a test clears them.
    ScopedMessageSink scoped{messages};
};

// With all four steps, each step's input is the previous step's video output, so each name carries
// every earlier suffix.
TEST_F(ProcessingChainTest, EveryStepReadsWhatTheStepBeforeWrote) {
    ChainSettings settings;
    settings.inputFileName = WriteInput();
    // FourSteps is reused by later tests as the default run they compare against.
    settings.steps = test::FourSteps();
    RunResult outcome = chain.Run(settings);

    EXPECT_TRUE(outcome.Complete());
    EXPECT_EQ(outcome.status, ChainStatus::Complete);
    EXPECT_EQ(test::CompletedSteps(outcome).size(), 4u);
    const std::string base = dir.File("run");
    // Outputs come in writing order: the duplicates step writes its event file before its video,
    // the order step writes its video before its two event files, and the video name drops ".qvt"
    // before a new suffix is added.
    EXPECT_EQ(outcome.outputs, (std::vector<std::string>{
                                   base + "_DupEV.qev",
                                   base + "_DupRem.qvt",
                                   base + "_DupRem_PrcFields.qvt",
                                   base + "_DupRem_PrcFields_OrdCor.qvt",
                                   base + "_DupRem_PrcFields_OrdCorEvOg.qev",
                                   base + "_DupRem_PrcFields_OrdCorEvMod.qev",
                                   base + "_DupRem_PrcFields_OrdCor_Smoothed.qvt",
                               }));
    // The last entry is a video file, which is also what the next tool would read.
    EXPECT_EQ(outcome.lastFileName, outcome.outputs.back());
    EXPECT_EQ(test::CountOf(outcome, StepKind::Duplicates), 1);
    EXPECT_EQ(test::CountOf(outcome, StepKind::Fields), 1);
    // Only a lower bound on the order step's count is pinned down for this input.
    EXPECT_GE(test::CountOf(outcome, StepKind::Order), 1);
    // Ten input records give nine here, so exactly one record is dropped somewhere in the chain.
    EXPECT_EQ(test::VideoTimestampsOf(outcome.lastFileName).size(), 9u);
    // A complete run shows no message at all.
    EXPECT_TRUE(messages.messages.empty());
}

// Both standards run on one file; the output name f_PrcFields.qvt is the same each time, so each
// iteration overwrites the previous one.
TEST_F(ProcessingChainTest, FieldStandardSelectsThePeriodOfTheFieldsCorrection) {
    test::RecordFileSpec fileSpec;
    fileSpec.timestamps = {0, 5, 100, 16675, 20000};  // 16675 and 20000 both lie 2+ records after 0
    test::WriteRecordFile(dir.File("f.qvt"), fileSpec);
    struct Case {
        FieldStandard standard;
        int64_t movedStamp;  // the timestamp that lands 1 after record 0
    };
    // The final check ties each case's stamp to FieldPeriod, so the table cannot drift from the
    // period the code uses.
    for (const Case& c : {Case{FieldStandard::Ntsc, 16675}, Case{FieldStandard::Pal, 20000}}) {
        ChainSettings settings;
        settings.inputFileName = dir.File("f.qvt");
        settings.steps.fields = FieldsParameters{c.standard};
        const RunResult result = chain.Run(settings);
        ASSERT_TRUE(result.Complete());
        EXPECT_EQ(test::CountOf(result, StepKind::Fields), 1) << c.movedStamp;
        // Only the fields step runs, so the output is the input name with "_PrcFields" before the
        // extension.
        auto stamps = test::VideoTimestampsOf(dir.File("f_PrcFields.qvt"));
        ASSERT_EQ(stamps.size(), 5u);
        // The correction keeps all five records and puts a timestamp of 1 at index 1 for both
        // standards.
        EXPECT_EQ(stamps[1], 1) << c.movedStamp;
        EXPECT_EQ(FieldPeriod(c.standard), c.movedStamp);
    }
}

// Neither case sets inputFileName, so each run gets an empty name.
TEST_F(ProcessingChainTest, FirstFailingStepEndsTheChain) {
    struct Case {
        const char* name;
        bool duplicateRemoval;
        bool emptyName;
        StepKind failedStep;
        size_t messageCount;
    };
    // The expected message counts differ: the first case ends silently, the second shows one
    // message.
    const Case cases[] = {
        // Duplicate removal refuses an empty name without a word.
        {"duplicate removal, no file", true, true, StepKind::Duplicates, 0},
        // The order correction cannot open the empty name and says so.
        {"order correction, no file", false, true, StepKind::Order, 1},
    };
    for (const Case& c : cases) {
        // Cleared so each case counts only its own messages.
        messages.messages.clear();
        ChainSettings settings;
        // Without duplicate removal the order step is the first one, so it is the one that meets
        // the empty name.
        if (c.duplicateRemoval) settings.steps.duplicates = DuplicatesParameters{};
        settings.steps.order = OrderParameters{};
        // Smoothing is configured but never reached, because the chain ends at the first failure.
        settings.steps.smoothing = SmoothingParameters{};
        RunResult outcome = chain.Run(settings);
        EXPECT_FALSE(outcome.Complete()) << c.name;
        EXPECT_EQ(outcome.status, ChainStatus::StepFailed) << c.name;
        EXPECT_EQ(outcome.failedStep, c.failedStep) << c.name;
        // A failure in the first step leaves no completed step and no outputs.
        EXPECT_TRUE(test::CompletedSteps(outcome).empty()) << c.name;
        EXPECT_TRUE(outcome.outputs.empty()) << c.name;
        EXPECT_EQ(messages.messages.size(), c.messageCount) << c.name;
    }
    // Across both cases nothing was created in the folder.
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(ProcessingChainTest, FailingMiddleStepKeepsEarlierOutputs) {
    ChainSettings settings;
    settings.inputFileName = WriteInput();
    settings.steps = test::FourSteps();
    // While armed, creating a file whose name ends in "_OrdCor.qvt" fails with ENOSPC, so the
    // order step fails at its first write.
    fault::Scoped armed(fault::Operation::Create, ENOSPC, "_OrdCor.qvt");
    RunResult outcome = chain.Run(settings);
    EXPECT_FALSE(outcome.Complete());
    EXPECT_EQ(outcome.failedStep, StepKind::Order);
    // Duplicates and fields completed before the order step.
    EXPECT_EQ(test::CompletedSteps(outcome).size(), 2u);
    // The earlier files stay, and no file of the failed step is left behind.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"run.qvt", "run_DupEV.qev", "run_DupRem.qvt",
                                                    "run_DupRem_PrcFields.qvt"}));
    // The failed create produces exactly one message.
    EXPECT_EQ(messages.messages.size(), 1u);
}

// Smoothing alone runs on five stamps with period 100, on each grid and also not at all.
TEST_F(ProcessingChainTest, SmoothingVariantAndOverride) {
    std::string input = test::WriteVideoFile(dir.File("s.qvt"), {700, 795, 805, 900, 1000});
    struct Case {
        bool smoothing;
        bool withoutBinning;
        const char* output;  // empty: no smoothing runs
        std::vector<int64_t> stamps;
    };
    // The first row leaves smoothing off, so the run completes with no outputs and the input is
    // left as it is.
    const Case cases[] = {
        {false, true, "", {}},
        {true, false, "s_Smoothed.qvt", {500, 600, 700, 800, 1000}},
        {true, true, "s_SmoothedNoBins.qvt", {600, 700, 800, 900, 1000}},
    };
    for (const Case& c : cases) {
        ChainSettings settings;
        settings.inputFileName = input;
        if (c.smoothing)
            settings.steps.smoothing =
                SmoothingParameters{c.withoutBinning ? SmoothingGrid::Unbinned : SmoothingGrid::Binned, 100.0};
        RunResult outcome = chain.Run(settings);
        ASSERT_TRUE(outcome.Complete());
        // PeriodOf reports 0.0 for a smoothing step that did not run.
        EXPECT_EQ(test::PeriodOf(outcome, StepKind::Smoothing), c.smoothing ? 100.0 : 0.0);
        // An empty output string marks the no-smoothing row.
        if (*c.output == 0) {
            EXPECT_TRUE(outcome.outputs.empty());
            continue;
        }
        EXPECT_EQ(outcome.outputs, std::vector<std::string>{dir.File(c.output)});
        // For the same input, Binned gives 500..800 then 1000, while Unbinned gives 600..1000 in
        // steps of 100.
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
    settings.steps = test::FourSteps();
    // The default run's outputs and bytes are the reference for both later modes.
    const RunResult full = chain.Run(settings);
    ASSERT_TRUE(full.Complete());
    std::vector<std::vector<uint8_t>> fullBytes;
    for (const std::string& output : full.outputs) fullBytes.push_back(test::ReadFileBytes(output));

    // Dry run beside the default run's files: nothing is created, not even
    // a temporary file, and nothing changes.
    settings.writeMode = WriteMode::DryRun;
    RunResult dry;
    {
        // Every create fails with EIO in this scope, so any file the dry run tried to create, even
        // a temporary one, would make it fail.
        fault::Scoped noCreate(fault::Operation::Create, EIO);
        dry = chain.Run(settings);
    }
    EXPECT_TRUE(dry.Complete());
    EXPECT_TRUE(dry.outputs.empty());
    // wouldWrite names exactly the files the default run wrote, in the same order.
    EXPECT_EQ(dry.wouldWrite, full.outputs);
    EXPECT_EQ(test::CompletedSteps(dry), test::CompletedSteps(full));
    for (StepKind kind : {StepKind::Duplicates, StepKind::Fields, StepKind::Order})
        EXPECT_EQ(test::CountOf(dry, kind), test::CountOf(full, kind)) << StepOf(kind).key;
    EXPECT_EQ(test::PeriodOf(dry, StepKind::Smoothing), test::PeriodOf(full, StepKind::Smoothing));
    // The default run's files are still byte for byte as they were.
    for (size_t k = 0; k < full.outputs.size(); ++k)
        EXPECT_EQ(test::ReadFileBytes(full.outputs[k]), fullBytes[k]) << full.outputs[k];

    // Final only: intermediate video files of old stay as they are.
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    // Every output is overwritten with "old", so the next check can tell which files the
    // final-only run rewrote.
    for (const std::string& output : full.outputs) test::WriteFileBytes(output, old);
    settings.writeMode = WriteMode::FinalOnly;
    const RunResult final = chain.Run(settings);
    ASSERT_TRUE(final.Complete());
    std::vector<std::string> expected;
    for (const std::string& output : full.outputs)
        if (output.ends_with(".qev") || output == full.outputs.back()) expected.push_back(output);
    EXPECT_EQ(final.outputs, expected);
    EXPECT_EQ(final.lastFileName, full.lastFileName);
    for (size_t k = 0; k < full.outputs.size(); ++k) {
        const bool written = std::find(expected.begin(), expected.end(), full.outputs[k]) != expected.end();
        // Rewritten files match the default run again; intermediate videos still hold "old".
        EXPECT_EQ(test::ReadFileBytes(full.outputs[k]), written ? fullBytes[k] : old) << full.outputs[k];
    }
    EXPECT_EQ(test::PeriodOf(final, StepKind::Smoothing), test::PeriodOf(full, StepKind::Smoothing));
    EXPECT_TRUE(messages.messages.empty());
}

// Final only: a refusal before writing leaves nothing written and the results
// of the steps before it; a failure while writing ends the chain there,
// keeping the files completed before it.
TEST_F(ProcessingChainTest, FinalOnlyEndsAtARefusalOrAFailedFile) {
    ChainSettings settings;
    settings.inputFileName = WriteInput();
    settings.steps = test::FourSteps();
    settings.writeMode = WriteMode::FinalOnly;

    // A frame period of 0 makes smoothing refuse before anything is written.
    settings.steps.smoothing->framePeriod = 0.0;  // smoothing refuses it
    RunResult refused = chain.Run(settings);
    EXPECT_EQ(refused.status, ChainStatus::StepFailed);
    EXPECT_EQ(refused.failedStep, StepKind::Smoothing);
    // The three steps before smoothing count as completed, yet a final-only run has written
    // nothing, not even their event files.
    EXPECT_EQ(test::CompletedSteps(refused).size(), 3u);
    EXPECT_TRUE(refused.outputs.empty());
    // Results of the steps before the refusal are still reported.
    EXPECT_EQ(test::CountOf(refused, StepKind::Duplicates), 1);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"run.qvt"});
    EXPECT_EQ(messages.messages.size(), 1u);

    messages.messages.clear();
    // Clearing the override lets smoothing accept its parameters again.
    settings.steps.smoothing->framePeriod.reset();
    // Stays armed for the rest of the test: creating the order step's first event file fails with
    // ENOSPC.
    fault::Scoped armed(fault::Operation::Create, ENOSPC, "_OrdCorEvOg.qev");
    RunResult failed = chain.Run(settings);
    EXPECT_EQ(failed.status, ChainStatus::StepFailed);
    EXPECT_EQ(failed.failedStep, StepKind::Order);
    // Only the two steps before the order step completed.
    EXPECT_EQ(test::CompletedSteps(failed), (std::vector<StepKind>{StepKind::Duplicates, StepKind::Fields}));
    // Of the duplicates and fields outputs, only the event file was written; the fields video,
    // being intermediate, never was.
    EXPECT_EQ(failed.outputs, std::vector<std::string>{dir.File("run_DupEV.qev")});
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"run.qvt", "run_DupEV.qev"}));
    EXPECT_EQ(messages.messages.size(), 1u);
}

} // namespace
} // namespace orvandel

namespace orvandel {
namespace {

// Output names drop the input name's last 4 bytes: a name whose last
// component has 4 bytes or fewer is refused with a message before anything
// is read or written, in every write mode.
TEST(ChainNames, ALastComponentOfFourBytesOrFewerIsRefused) {
    // Each input name is tried in every write mode with only the order step switched on.
    TempDir dir;
    std::filesystem::create_directory(dir.File("data"));
    struct Case {
        const char* input;
        const char* output;  // nullptr: refused
    };
    // Last components "qvt" (3 bytes), "ab" (2) and "abcd" (4) are refused; "a.qvt" (5) drops
    // ".qvt" and gives "data/a_OrdCor.qvt".
    const Case cases[] = {{"data/qvt", nullptr}, {"ab", nullptr}, {"data/abcd", nullptr}, {"data/a.qvt", "data/a_OrdCor.qvt"}};
    for (const Case& c : cases) {
        for (WriteMode mode : {WriteMode::EveryStep, WriteMode::FinalOnly, WriteMode::DryRun}) {
            SCOPED_TRACE(std::string(c.input) + " " + std::to_string(static_cast<int>(mode)));
            // Rewritten for every mode; 150 after 200 is a backward step for the order correction.
            test::WriteVideoFile(dir.File(c.input), {100, 200, 150});
            RecordingMessageSink messages;
            ScopedMessageSink scoped(messages);
            ProcessingChain chain;
            ChainSettings settings;
            settings.inputFileName = dir.File(c.input);
            settings.steps.order = OrderParameters{};
            settings.writeMode = mode;
            const RunResult result = chain.Run(settings);
            if (c.output) {
                EXPECT_TRUE(result.Complete());
                // A dry run creates nothing; the file is removed so the next mode starts without
                // it.
                EXPECT_EQ(test::FileExists(dir.File(c.output)), mode != WriteMode::DryRun);
                std::filesystem::remove(dir.File(c.output));
                continue;
            }
            EXPECT_EQ(result.failedStep, StepKind::Order);
            EXPECT_TRUE(result.steps.empty());
            // The refusal comes before the input is even opened, and no step result is recorded.
            EXPECT_FALSE(result.input.opened);
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_NE(messages.messages[0].find("no output file name can be made from " + dir.File(c.input)),
                      std::string::npos);
            // Nothing was written beside it, or where a cut into the folder
            // part would have put it.
            for (const char* name : {"data_OrdCor.qvt", "_OrdCor.qvt", "data/_OrdCor.qvt"})
                EXPECT_FALSE(test::FileExists(dir.File(name))) << name;
        }
    }
}

// With an output folder, every file goes there under the names it would
// have beside the input; the input's folder only is read.
TEST(ChainNames, AnOutputFolderTakesEveryFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("in"));
    std::filesystem::create_directory(dir.File("out"));
    // 150 after 200 is a backward step, so the order correction has work to do before smoothing.
    const std::string input = test::WriteVideoFile(dir.File("in/take.qvt"), {100, 200, 150, 10000});
    ProcessingChain chain;
    ChainSettings settings;
    settings.inputFileName = input;
    settings.outputFolder = dir.File("out");
    settings.steps.order = OrderParameters{};
    settings.steps.smoothing = SmoothingParameters{SmoothingGrid::Binned, 100.0};
    const RunResult result = chain.Run(settings);
    ASSERT_TRUE(result.Complete());
    // Output names keep the input's stem "take" and only the folder changes.
    const std::string out = dir.File("out/take");
    EXPECT_EQ(result.outputs, (std::vector<std::string>{out + "_OrdCor.qvt", out + "_OrdCorEvOg.qev",
                                                        out + "_OrdCorEvMod.qev", out + "_OrdCor_Smoothed.qvt"}));
    EXPECT_EQ(result.lastFileName, out + "_OrdCor_Smoothed.qvt");
    for (const std::string& output : result.outputs) EXPECT_TRUE(test::FileExists(output)) << output;
    std::vector<std::string> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("in")))
        inFolder.push_back(entry.path().filename().string());
    // The input's folder still holds just the input.
    EXPECT_EQ(inFolder, std::vector<std::string>{"take.qvt"});
}

} // namespace
} // namespace orvandel

// orvandel-cli process, run as a program: options reaching their steps,
// JSON lines, messages, refusals and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "cli/CliRunner.h"
#include "support/Fixture.h"
#include "version/Version.h"

namespace orvandel::test {
namespace {

using nlohmann::json;

// One fault of each kind, 33333 us apart:
// - record 2 repeats record 0, 1667 us after record 1 (found with a backtrack
//   of 2 or more and a maximum interval above 1667);
// - record 4 lies exactly 16675 us (NTSC) after record 1, three records
//   later, and is earlier than record 3;
// - records 5 and 6 are in swapped order.
// No pair of records is 20000 us (PAL) apart.
std::string WriteFaultyRecording(const std::string& path) {
    RecordFileSpec fileSpec;
    fileSpec.timestamps = {1000000, 1033333, 1035000, 1066666, 1050008, 1133332, 1099999, 1166665};
    fileSpec.contentIds = {0, 1, 0, 3, 4, 5, 6, 7};
    return WriteRecordFile(path, fileSpec);
}

std::set<std::string> Keys(const json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
    return keys;
}

std::vector<std::string> Outputs(const json& object) { return object.at("outputs").get<std::vector<std::string>>(); }

class ProcessCli : public ::testing::Test {
protected:
    void SetUp() override { input = WriteFaultyRecording(dir.File("rec.qvt")); }
    std::string Name(const std::string& suffix) const { return dir.File("rec" + suffix); }

    CliRun Process(std::vector<std::string> options) const {
        options.insert(options.begin(), "process");
        options.push_back("--json");
        options.push_back(input);
        return RunCli(options);
    }

    TempDir dir;
    std::string input;
};

// Every step switch and every tuning option reaches its step: the results,
// the JSON keys and the files written show which steps ran and with what.
struct StepCase {
    const char* name;
    std::vector<std::string> options;
    std::map<std::string, int> counts;   // expected result keys besides the two below
    const char* periodKey;               // "framePeriod" (with "shift") or "retiming", or nullptr
    std::vector<std::string> suffixes;   // outputs, in the order written
    const char* warning = nullptr;       // the code of the one warning expected
};

const StepCase stepCases[] = {
    {"RemoveDuplicates", {"--remove-duplicates"}, {{"duplicatesFound", 1}}, nullptr, {"_DupEV.qev", "_DupRem.qvt"}},
    {"MaxIntervalReachesRemoval", {"--remove-duplicates", "--max-interval", "1667"}, {{"duplicatesFound", 0}}, nullptr,
     {"_DupEV.qev", "_DupRem.qvt"}},
    {"BacktrackReachesRemoval", {"--remove-duplicates", "--backtrack", "1"}, {{"duplicatesFound", 0}}, nullptr,
     {"_DupEV.qev", "_DupRem.qvt"}},
    {"Fields", {"--fields"}, {{"fieldsCorrected", 1}}, nullptr, {"_PrcFields.qvt"}},
    {"FieldsNtsc", {"--fields", "--frame-rate", "ntsc"}, {{"fieldsCorrected", 1}}, nullptr, {"_PrcFields.qvt"}},
    {"FieldsPal", {"--fields", "--frame-rate", "pal"}, {{"fieldsCorrected", 0}}, nullptr, {"_PrcFields.qvt"}},
    {"Order", {"--order"}, {{"outOfOrderFound", 2}}, nullptr, {"_OrdCor.qvt", "_OrdCorEvOg.qev", "_OrdCorEvMod.qev"}},
    // This recording's faults make smoothing move records by several periods.
    {"Smooth", {"--smooth"}, {}, "framePeriod", {"_Smoothed.qvt"}, "smoothingShift"},
    {"SmoothNoBinning", {"--smooth", "--no-binning"}, {}, "framePeriod", {"_SmoothedNoBins.qvt"}, "smoothingShift"},
    // Its faults leave records crowded: more than 1 % of them.
    {"Retime", {"--retime"}, {}, "retiming", {"_Retimed.qvt"}, "crowdedRecords"},
    {"RetimeFromAPeriod", {"--retime", "--frame-period", "33333"}, {}, "retiming", {"_Retimed.qvt"}, "crowdedRecords"},
    {"AllSteps",
     {"--remove-duplicates", "--fields", "--order", "--smooth"},
     {{"duplicatesFound", 1}, {"fieldsCorrected", 1}, {"outOfOrderFound", 1}},
     "framePeriod",
     {"_DupEV.qev", "_DupRem.qvt", "_DupRem_PrcFields.qvt", "_DupRem_PrcFields_OrdCor.qvt",
      "_DupRem_PrcFields_OrdCorEvOg.qev", "_DupRem_PrcFields_OrdCorEvMod.qev",
      "_DupRem_PrcFields_OrdCor_Smoothed.qvt"},
     "smoothingShift"},
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ProcessSteps : public ProcessCli, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ProcessSteps, ReachesItsStep) {
    const StepCase& c = GetParam();
    CliRun run = Process(c.options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 1u);
    const json& line = lines[0];
    // stderr is not a terminal: no progress; nothing went wrong, and a
    // warning is one line naming the file.
    if (c.warning) {
        ASSERT_EQ(line["warnings"].size(), 1u);
        EXPECT_EQ(line["warnings"][0]["code"], c.warning);
        EXPECT_EQ(run.ErrLines(),
                  std::vector<std::string>{input + ": warning: " + line["warnings"][0]["message"].get<std::string>()});
    } else {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(line["warnings"], json::array());
    }

    std::set<std::string> expectedKeys{"input", "complete", "outputs", "warnings"};
    for (const auto& [key, value] : c.counts) {
        expectedKeys.insert(key);
        EXPECT_EQ(line.value(key, -1), value) << key;
    }
    if (c.periodKey && std::string(c.periodKey) == "framePeriod") {
        expectedKeys.insert({"framePeriod", "shift"});
        EXPECT_TRUE(line["framePeriod"].is_number());
        EXPECT_GT(line["shift"]["largest"], 0);
    } else if (c.periodKey) {
        expectedKeys.insert("retiming");
        EXPECT_EQ(Keys(line["retiming"]),
                  (std::set<std::string>{"framePeriod", "runs", "crowded", "droppedFrames", "shift"}));
        EXPECT_TRUE(line["retiming"]["framePeriod"].is_number());
    }
    EXPECT_EQ(Keys(line), expectedKeys);
    EXPECT_EQ(line["input"], input);
    EXPECT_EQ(line["complete"], true);

    std::vector<std::string> expectedOutputs;
    std::vector<std::string> expectedFiles{"rec.qvt"};
    for (const std::string& suffix : c.suffixes) {
        expectedOutputs.push_back(Name(suffix));
        expectedFiles.push_back("rec" + suffix);
    }
    EXPECT_EQ(Outputs(line), expectedOutputs);
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(dir.List(), expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(Options, ProcessSteps, ::testing::ValuesIn(stepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessCli, FramePeriodIsUsedBySmoothing) {
    CliRun run = Process({"--smooth", "--frame-period", "40000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.JsonLines().at(0)["framePeriod"], 40000.0);
    // The grid ends at the last record and is 40000 us wide.
    std::vector<int64_t> smoothed = VideoTimestampsOf(Name("_Smoothed.qvt"));
    ASSERT_EQ(smoothed.size(), 8u);
    for (size_t i = 0; i + 1 < smoothed.size(); ++i) EXPECT_EQ((smoothed.back() - smoothed[i]) % 40000, 0) << i;
}

TEST_F(ProcessCli, SummaryWithoutJsonShowsResultsAndFiles) {
    CliRun run = RunCli({"process", "--remove-duplicates", "--order", input});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.OutLines(), (std::vector<std::string>{
                                  input + ": complete",
                                  "  Number of Duplicate Records Found: 1",
                                  "  Number of Out of Order Records Found: 2",
                                  "  wrote " + Name("_DupEV.qev"),
                                  "  wrote " + Name("_DupRem.qvt"),
                                  "  wrote " + Name("_DupRem_OrdCor.qvt"),
                                  "  wrote " + Name("_DupRem_OrdCorEvOg.qev"),
                                  "  wrote " + Name("_DupRem_OrdCorEvMod.qev"),
                              }));
}

// A frame period that is not a number (no interval under half a second to
// take the mean of) is null in JSON and "nan" in the summary. Without binning
// every file can be smoothed with it; with binning only a single record.
TEST(ProcessFramePeriod, NotANumberIsNullInJson) {
    struct Case {
        std::vector<std::string> options;
        std::vector<int64_t> timestamps;
    };
    const Case cases[] = {{{"--smooth", "--no-binning"}, {0, 1000000, 2000000}}, {{"--smooth"}, {5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.size());
        TempDir dir;
        std::string path = WriteVideoFile(dir.File("rec.qvt"), c.timestamps);
        std::vector<std::string> arguments{"process"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(path);
        CliRun text = RunCli(arguments);
        ASSERT_EQ(text.exitCode, 0) << text.err;
        EXPECT_NE(text.out.find("  Calculated Frame Rate: nan\n"), std::string::npos) << text.out;

        arguments.insert(arguments.begin() + 1, "--json");
        json line = RunCli(arguments).JsonLines().at(0);
        ASSERT_TRUE(line.contains("framePeriod")) << line.dump();
        EXPECT_TRUE(line["framePeriod"].is_null()) << line.dump();
    }
}

// Smoothing refuses a frame period it calculated when it is not a finite
// number above 0 (no interval under half a second to take the mean of),
// with its own message; the files the earlier steps completed are still
// listed, and a dry run ends there too.
TEST(ProcessSmoothingRefusal, EndsTheChainAfterEarlierSteps) {
    TempDir dir;
    const std::string input = WriteVideoFile(dir.File("rec.qvt"), {1000000, 2000000, 3000000});
    const auto name = [&](const char* suffix) { return dir.File(std::string("rec") + suffix); };
    const std::vector<std::string> earlierFiles{name("_DupEV.qev"), name("_DupRem.qvt")};
    for (bool dry : {false, true}) {
        SCOPED_TRACE(dry);
        std::vector<std::string> arguments{"process", "--json", "--remove-duplicates", "--smooth", input};
        if (dry) arguments.insert(arguments.begin() + 1, "--dry-run");
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
        EXPECT_EQ(run.ErrLines()[0].rfind(input + ": Error; the frame period nan could not be used", 0), 0u)
            << run.err;
        json line = run.JsonLines().at(0);
        EXPECT_EQ(line["complete"], false);
        EXPECT_EQ(line["duplicatesFound"], 0);
        EXPECT_FALSE(line.contains("framePeriod"));
        EXPECT_EQ(Outputs(line), dry ? std::vector<std::string>{} : earlierFiles);
        if (dry) {
            EXPECT_EQ(line["wouldWrite"].get<std::vector<std::string>>(), earlierFiles);
        }
        EXPECT_FALSE(FileExists(name("_DupRem_Smoothed.qvt")));
    }
}

// Warnings: a trailing piece shorter than a record, and smoothing moving a
// record by more than 1.5 periods. Each is in the JSON line and the report
// with its code, on stderr once with the file's name, and makes the status 1
// only with --strict; the files are written either way.
TEST(ProcessWarnings, ReachJsonReportAndStderrAndStrictFailsTheCall) {
    TempDir dir;
    RecordFileSpec fileSpec;
    // Frames 1000 us apart with three records crowded in after the fourth:
    // on a grid of 1000 us they push the records before them back by up to
    // 3 periods.
    fileSpec.timestamps = {10000, 11000, 12000, 13000, 13100, 13200, 13300, 14000};
    fileSpec.trailing = std::string(100, 'x');
    const std::string input = WriteRecordFile(dir.File("rec.qvt"), fileSpec);
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict);
        std::vector<std::string> arguments{"process",  "--json", "--smooth", "--frame-period", "1000",
                                           "--report", dir.File("r.jsonl"), input};
        if (strict) arguments.insert(arguments.begin() + 1, "--strict");
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, strict ? 1 : 0) << run.err;
        const json line = run.JsonLines().at(0);
        EXPECT_EQ(line["complete"], true);
        ASSERT_EQ(line["warnings"].size(), 2u) << line.dump();
        EXPECT_EQ(line["warnings"][0]["code"], "partialRecord");
        EXPECT_EQ(line["warnings"][1]["code"], "smoothingShift");
        const std::vector<std::string> expectedErr{
            input + ": Corrupt file - incomplete record encountered: Record size in bytes:1828",
            input + ": warning: " + line["warnings"][1]["message"].get<std::string>()};
        EXPECT_EQ(run.ErrLines(), expectedErr);
        EXPECT_EQ(json::parse(ReadWholeFile(dir.File("r.jsonl")))["warnings"], line["warnings"]);
        EXPECT_TRUE(FileExists(dir.File("rec_Smoothed.qvt")));
    }
}

// Short options stand for their long ones.
TEST_F(ProcessCli, ShortOptions) {
    CliRun run = RunCli({"process", "-n", "-q", "-j", "2", "--json", "--order", input});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json line = run.JsonLines().at(0);
    EXPECT_EQ(line["dryRun"], true);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"rec.qvt"});
}

// Inputs that cannot be corrected: the data file layer or the correction
// says why on stderr, the chain ends, and the next file still runs.
struct BadInputCase {
    const char* name;
    const char* fileName;
    bool create;
    const char* message;  // part of the line on stderr
};

const BadInputCase badInputCases[] = {
    {"Missing", "missing.qvt", false, "missing.qvt: Error opening file (No such file or directory)"},
    {"UnknownKind", "notes.txt", true, "Are you sure this is a vestimark file?"},
    {"EventFile", "events.qev", true, "Not a video tracker file"},
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class ProcessBadInput : public ProcessCli, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(ProcessBadInput, FailsThatFileAndGoesOnWithTheNext) {
    const BadInputCase& c = GetParam();
    std::string bad = dir.File(c.fileName);
    if (c.create) {
        RecordFileSpec fileSpec;
        fileSpec.fileType = FileTypeQev;
        fileSpec.withHeader = false;
        fileSpec.timestamps = {10, 20, 30};
        WriteRecordFile(bad, fileSpec);
    }
    CliRun run = RunCli({"process", "--json", "--order", bad, input});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    std::vector<json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["input"], bad);
    EXPECT_EQ(lines[0]["complete"], false);
    EXPECT_TRUE(Outputs(lines[0]).empty());
    EXPECT_FALSE(lines[0].contains("outOfOrderFound"));
    EXPECT_EQ(lines[1]["input"], input);
    EXPECT_EQ(lines[1]["complete"], true);
    EXPECT_EQ(lines[1]["outOfOrderFound"], 2);
    EXPECT_TRUE(FileExists(Name("_OrdCor.qvt")));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProcessBadInput, ::testing::ValuesIn(badInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessPaths, OutputNamesKeepARelativeInputRelative) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("takes"));
    WriteFaultyRecording(dir.File("takes/rec.qvt"));
    CliRun run = RunCli({"process", "--json", "--remove-duplicates", "--order", "takes/rec.qvt"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json line = run.JsonLines().at(0);
    EXPECT_EQ(line["input"], "takes/rec.qvt");
    EXPECT_EQ(Outputs(line), (std::vector<std::string>{"takes/rec_DupEV.qev", "takes/rec_DupRem.qvt",
                                                       "takes/rec_DupRem_OrdCor.qvt", "takes/rec_DupRem_OrdCorEvOg.qev",
                                                       "takes/rec_DupRem_OrdCorEvMod.qev"}));
    for (const std::string& output : Outputs(line)) EXPECT_TRUE(FileExists(dir.File(output))) << output;
}

// --final-only writes what its name says under the default run's names, with
// the default run's results; --dry-run writes nothing and names what a full
// run writes, in its order.
TEST_F(ProcessCli, FinalOnlyAndDryRun) {
    const std::vector<std::string> steps{"--remove-duplicates", "--fields", "--order", "--smooth"};
    CliRun full = Process(steps);
    ASSERT_EQ(full.exitCode, 0) << full.err;
    const json fullLine = json::parse(full.out);
    const std::vector<std::string> fullOutputs = Outputs(fullLine);
    for (const std::string& output : fullOutputs) std::filesystem::remove(output);

    std::vector<std::string> options = steps;
    options.push_back("--dry-run");
    CliRun dry = Process(options);
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.err, full.err);  // the same warning
    json dryLine = json::parse(dry.out);
    EXPECT_EQ(dryLine.at("dryRun"), true);
    EXPECT_TRUE(Outputs(dryLine).empty());
    EXPECT_EQ(dryLine.at("wouldWrite").get<std::vector<std::string>>(), fullOutputs);
    for (const char* key : {"complete", "duplicatesFound", "fieldsCorrected", "outOfOrderFound", "framePeriod", "warnings"})
        EXPECT_EQ(dryLine.at(key), fullLine.at(key)) << key;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"rec.qvt"});

    options.back() = "--final-only";
    CliRun final = Process(options);
    ASSERT_EQ(final.exitCode, 0) << final.err;
    json finalLine = json::parse(final.out);
    EXPECT_EQ(Outputs(finalLine), (std::vector<std::string>{Name("_DupEV.qev"), Name("_DupRem_PrcFields_OrdCorEvOg.qev"),
                                                           Name("_DupRem_PrcFields_OrdCorEvMod.qev"),
                                                           Name("_DupRem_PrcFields_OrdCor_Smoothed.qvt")}));
    EXPECT_FALSE(finalLine.contains("wouldWrite"));
    for (const char* key : {"complete", "duplicatesFound", "fieldsCorrected", "outOfOrderFound", "framePeriod", "warnings"})
        EXPECT_EQ(finalLine.at(key), fullLine.at(key)) << key;
}

// Usage errors: exit status 2, nothing on stdout, one line on stderr with
// the reason and a pointer to --help, whatever CLI11's own code would be.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason;  // part of the line
};

const UsageCase usageCases[] = {
    {"NoCommand", {}, "command"},
    {"UnknownCommand", {"fix", "a.qvt"}, "fix"},
    {"NoStep", {"process", "a.qvt"}, "no step"},
    {"NoFile", {"process", "--order"}, "FILE"},
    {"UnknownOption", {"process", "--order", "--fast", "a.qvt"}, "--fast"},
    {"MaxIntervalNotInteger", {"process", "--remove-duplicates", "--max-interval", "ten", "a.qvt"}, "--max-interval"},
    {"MaxIntervalFraction", {"process", "--remove-duplicates", "--max-interval", "1.5", "a.qvt"}, "--max-interval"},
    {"MaxIntervalBeyond32Bits", {"process", "--remove-duplicates", "--max-interval", "2147483648", "a.qvt"},
     "--max-interval"},
    {"BacktrackBelow32Bits", {"process", "--remove-duplicates", "--backtrack=-2147483649", "a.qvt"}, "--backtrack"},
    {"BacktrackMissingValue", {"process", "--remove-duplicates", "a.qvt", "--backtrack"}, "--backtrack"},
    {"FrameRateUnknown", {"process", "--fields", "--frame-rate", "secam", "a.qvt"}, "--frame-rate"},
    {"FramePeriodNotANumber", {"process", "--smooth", "--frame-period", "fast", "a.qvt"}, "--frame-period"},
    {"FramePeriodTrailingText", {"process", "--smooth", "--frame-period", "16675us", "a.qvt"}, "--frame-period"},
    {"OptionTwice", {"process", "--remove-duplicates", "--backtrack", "1", "--backtrack", "2", "a.qvt"}, "--backtrack"},
    {"JobsNegative", {"process", "--order", "--jobs=-1", "a.qvt"}, "--jobs"},
    {"JobsNotInteger", {"process", "--order", "--jobs", "two", "a.qvt"}, "--jobs"},
    {"JobsFraction", {"process", "--order", "--jobs", "1.5", "a.qvt"}, "--jobs"},
    {"JobsBeyond32Bits", {"process", "--order", "--jobs", "2147483648", "a.qvt"}, "--jobs"},
    {"JobsEmpty", {"process", "--order", "--jobs", "", "a.qvt"}, "--jobs"},
    {"JobsMissingValue", {"process", "--order", "a.qvt", "--jobs"}, "--jobs"},
    {"FinalOnlyWithDryRun", {"process", "--order", "--final-only", "--dry-run", "a.qvt"}, "--dry-run"},
    // Values a step can never use.
    {"MaxIntervalZero", {"process", "--remove-duplicates", "--max-interval", "0", "a.qvt"}, "--max-interval"},
    {"BacktrackNegative", {"process", "--remove-duplicates", "--backtrack=-3", "a.qvt"}, "--backtrack"},
    {"FramePeriodZero", {"process", "--smooth", "--frame-period", "0", "a.qvt"}, "--frame-period"},
    {"FramePeriodNegative", {"process", "--smooth", "--frame-period=-5", "a.qvt"}, "--frame-period"},
    {"FramePeriodNan", {"process", "--smooth", "--frame-period", "nan", "a.qvt"}, "--frame-period"},
    {"FramePeriodInfinite", {"process", "--smooth", "--frame-period", "inf", "a.qvt"}, "--frame-period"},
    {"CheckFramePeriodZero", {"info", "--check", "--frame-period", "0", "a.qvt"}, "--frame-period"},
    // Options whose step was not chosen.
    {"MaxIntervalWithoutItsStep", {"process", "--order", "--max-interval", "1", "a.qvt"}, "--remove-duplicates"},
    {"BacktrackWithoutItsStep", {"process", "--order", "--backtrack", "1", "a.qvt"}, "--remove-duplicates"},
    {"FrameRateWithoutItsStep", {"process", "--order", "--frame-rate", "pal", "a.qvt"}, "--fields"},
    {"NoBinningWithoutItsStep", {"process", "--fields", "--no-binning", "a.qvt"}, "--smooth"},
    {"FramePeriodWithoutItsStep", {"process", "--order", "--frame-period", "40000", "a.qvt"}, "--smooth"},
    {"RetimeWithSmooth", {"process", "--retime", "--smooth", "a.qvt"}, "--retime"},
    {"RetimeWithNoBinning", {"process", "--retime", "--no-binning", "a.qvt"}, "--no-binning"},
    {"RetimeFramePeriodTooLong", {"process", "--retime", "--frame-period", "500000", "a.qvt"}, "--frame-period"},
    {"RetimeFramePeriodTooShort", {"process", "--retime", "--frame-period", "0.5", "a.qvt"}, "--frame-period"},
    {"TuningInfoWithoutCheck", {"info", "--backtrack", "5", "a.qvt"}, "--check"},
    {"VerifyNoReport", {"verify"}, "REPORT"},
    {"InfoNoFile", {"info", "--json"}, "FILE"},
    {"SampleNoFile", {"sample", "--records", "10"}, "OUT_FILE"},
    {"SampleRecordsNotInteger", {"sample", "--records", "many", "s.qvt"}, "--records"},
    {"SampleRecordsZero", {"sample", "--records", "0", "s.qvt"}, "--records"},
    {"SampleFractionAboveOne", {"sample", "--duplicates", "1.5", "s.qvt"}, "--duplicates"},
    {"SampleJitterTooLarge", {"sample", "--jitter", "20000", "s.qvt"}, "--jitter"},
    {"SampleJitterTooLargeForTheDrift",
     {"sample", "--frame-period", "1000", "--jitter", "499", "--drift-ppm", "1000", "s.qvt"}, "--drift-ppm"},
    {"SampleDroppedAndBurstsReachOne", {"sample", "--dropped", "0.5", "--bursts", "0.5", "s.qvt"}, "--bursts"},
    {"SampleDroppedNegative", {"sample", "--dropped=-0.1", "s.qvt"}, "--dropped"},
    {"SampleDriftBeyond1000ppm", {"sample", "--drift-ppm", "1001", "s.qvt"}, "--drift-ppm"},
    {"SampleDriftNotANumber", {"sample", "--drift-ppm", "nan", "s.qvt"}, "--drift-ppm"},
    {"SamplePausesAsManyAsRecords", {"sample", "--records", "10", "--pauses", "10", "s.qvt"}, "--pauses"},
    {"SamplePausesNotInteger", {"sample", "--pauses", "two", "s.qvt"}, "--pauses"},
    {"SampleTwoFiles", {"sample", "a.qvt", "b.qvt"}, "b.qvt"},
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, IsOneLineWithExitStatus2) {
    const UsageCase& c = GetParam();
    TempDir dir;
    CliRun run = RunCli(c.arguments, dir.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    std::vector<std::string> lines = run.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("--help"), std::string::npos) << lines[0];
    EXPECT_TRUE(dir.List().empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, Usage, ::testing::ValuesIn(usageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelpAndVersion, ExitZeroWithTextOnStdout) {
    const std::vector<std::vector<std::string>> calls = {
        {"--help"}, {"--version"}, {"process", "--help"}, {"info", "--help"}, {"sample", "--help"}, {"verify", "--help"}};
    for (const auto& arguments : calls) {
        SCOPED_TRACE(arguments.front() + " " + arguments.back());
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out, "");
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(RunCli({"--version"}).out, "orvandel-cli " ORVANDEL_VERSION "\n");
    CliRun processHelp = RunCli({"process", "--help"});
    for (const char* option : {"--remove-duplicates", "--max-interval", "--backtrack", "--fields", "--frame-rate",
                               "--order", "--smooth", "--no-binning", "--frame-period", "--final-only", "--dry-run",
                               "--report", "--changes", "--json", "--quiet", "--jobs"})
        EXPECT_NE(processHelp.out.find(option), std::string::npos) << option;
    EXPECT_NE(RunCli({"info", "--help"}).out.find("--check"), std::string::npos);
    CliRun sampleHelp = RunCli({"sample", "--help"});
    for (const char* option : {"--faults", "--truth", "--dropped", "--bursts", "--drift-ppm", "--pauses"})
        EXPECT_NE(sampleHelp.out.find(option), std::string::npos) << option;
}

// Progress bars go to stderr only when it is a terminal, one per phase with
// its caption, and never with --quiet.
TEST_F(ProcessCli, ProgressOnlyOnATerminalAndNotWhenQuiet) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a pseudo-terminal; Wine gives a test's child no console to draw on";
#endif
    CliRun shown = RunCliOnTerminal({"process", "--remove-duplicates", "--smooth", input});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    for (const char* caption : {"Duplicate Record Removal - Phase 1 of 2 - Searching for duplicates",
                                "Duplicate Record Removal - Phase 2 of 2 - Writing new Video File",
                                "Record Smoothing- Phase 1 of 2 - Computing Modified Timestamp List",
                                "Record Smoothing - Phase 2 of 2 - Writing new Video File"})
        EXPECT_NE(shown.err.find(caption), std::string::npos) << caption;
    EXPECT_NE(shown.out.find(": complete"), std::string::npos);

    CliRun quiet = RunCliOnTerminal({"process", "--quiet", "--remove-duplicates", "--smooth", input});
    ASSERT_EQ(quiet.exitCode, 0);
    // Smoothing's warning, and nothing else.
    ASSERT_EQ(quiet.ErrLines().size(), 1u) << quiet.err;
    EXPECT_EQ(quiet.ErrLines()[0].rfind(input + ": warning: smoothing moved a record by ", 0), 0u) << quiet.err;
    EXPECT_EQ(quiet.out, shown.out);
}

} // namespace
} // namespace orvandel::test

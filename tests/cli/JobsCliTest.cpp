// process --jobs N, run as a program: several files at a time give exactly
// what one at a time gives, in input order, whole, whatever order the runs
// end in; messages carry their file's name; 0 is one run per processor; a
// terminal shows one bar of the files done.
#include <gtest/gtest.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sched.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include "cli/CliRunner.h"
#include "support/Fixture.h"

namespace orvandel::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A report's "started" (2026-12-12T19:12:18.519Z) in milliseconds.
int64_t Milliseconds(const std::string& iso) {
    std::tm utc{};
    int millis = 0;
    EXPECT_EQ(std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                          &utc.tm_min, &utc.tm_sec, &millis),
              7)
        << iso;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
#ifdef _WIN32
    return static_cast<int64_t>(_mkgmtime(&utc)) * 1000 + millis;
#else
    return static_cast<int64_t>(timegm(&utc)) * 1000 + millis;
#endif
}

const std::vector<std::string> AllSteps{"--remove-duplicates", "--fields", "--order", "--smooth"};

// A large recording first, then small ones, a file that is no recording and
// one that is missing: with two at a time, every small file ends before the
// large one.
const std::vector<std::string> Inputs{"large.qvt", "a.qvt", "events.qev", "b.qvt", "c.qvt", "missing.qvt", "d.qvt"};

class Jobs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RunCli({"sample", "--records", "60000", "large.qvt"}, one.Path()).exitCode, 0);
        int seed = 2;
        for (const char* name : {"a.qvt", "b.qvt", "c.qvt", "d.qvt"})
            ASSERT_EQ(RunCli({"sample", "--records", "1000", "--seed", std::to_string(seed++), name}, one.Path()).exitCode,
                      0);
        RecordFileSpec events;
        events.fileType = FileTypeQev;
        events.withHeader = false;
        events.timestamps = {10, 20, 30};
        WriteRecordFile(one.File("events.qev"), events);
        for (const std::string& name : one.List()) fs::copy_file(one.File(name), two.File(name));
    }

    // process with `options`, --jobs `jobs`, a report and a change log, on
    // every input, in `dir`.
    static CliRun Process(const TempDir& dir, const std::string& jobs, std::vector<std::string> options) {
        options.insert(options.begin(), "process");
        for (const char* extra : {"--report", "report.jsonl", "--changes", "changes.csv", "--jobs"}) options.push_back(extra);
        options.push_back(jobs);
        options.insert(options.end(), Inputs.begin(), Inputs.end());
        return RunCli(options, dir.Path());
    }

    TempDir one, two;
};

TEST_F(Jobs, TwoAtATimeGiveWhatOneAtATimeGivesInInputOrder) {
    std::vector<std::string> options = AllSteps;
    options.push_back("--quiet");
    const CliRun single = Process(one, "1", options);
    const CliRun paired = Process(two, "2", options);

    // One file failed on its way in and one is missing: status 1 both ways,
    // and every other file ran to its end.
    EXPECT_EQ(single.exitCode, 1);
    EXPECT_EQ(paired.exitCode, 1);
    EXPECT_EQ(paired.out, single.out);
    const std::vector<std::string> summaries = Lines(paired.out);
    std::vector<std::string> heads;
    for (const std::string& line : summaries)
        if (line.rfind("  ", 0) != 0) heads.push_back(line);
    EXPECT_EQ(heads, (std::vector<std::string>{"large.qvt: complete", "a.qvt: complete", "events.qev: ended early in "
                                               "Duplicate Record Removal",
                                               "b.qvt: complete", "c.qvt: complete",
                                               "missing.qvt: ended early in Duplicate Record Removal", "d.qvt: complete"}));

    // The same files, byte for byte, with the same permissions.
    ASSERT_EQ(two.List(), one.List());
    for (const std::string& name : one.List()) {
        if (name == "report.jsonl") continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(ReadWholeFile(two.File(name)) == ReadWholeFile(one.File(name)));
        struct stat a {}, b {};
        ASSERT_EQ(stat(one.File(name).c_str(), &a), 0);
        ASSERT_EQ(stat(two.File(name).c_str(), &b), 0);
        EXPECT_EQ(b.st_mode, a.st_mode);
    }

    // The report lines differ only in timing and in the --jobs value given.
    const std::vector<std::string> singleLines = Lines(ReadWholeFile(one.File("report.jsonl")));
    const std::vector<std::string> pairedLines = Lines(ReadWholeFile(two.File("report.jsonl")));
    ASSERT_EQ(pairedLines.size(), Inputs.size());
    ASSERT_EQ(singleLines.size(), Inputs.size());
    std::map<std::string, std::pair<int64_t, int64_t>> spans;  // started and ended, in ms
    for (size_t k = 0; k < Inputs.size(); ++k) {
        json expected = json::parse(singleLines[k]), got = json::parse(pairedLines[k]);
        EXPECT_EQ(got.at("input").at("name"), Inputs[k]);
        const int64_t started = Milliseconds(got.at("started"));
        spans[Inputs[k]] = {started, started + static_cast<int64_t>(got.at("seconds").get<double>() * 1000)};
        auto jobsValue = std::find(got.at("arguments").begin(), got.at("arguments").end(), "--jobs") + 1;
        EXPECT_EQ(*jobsValue, "2");
        *jobsValue = "1";
        for (json* line : {&expected, &got}) {
            line->erase("started");
            line->erase("seconds");
        }
        EXPECT_EQ(got, expected);
    }
    // The runs did end out of order: the large file last.
    for (const std::string& name : Inputs) {
        if (name == "large.qvt") continue;
        EXPECT_LT(spans[name].second, spans["large.qvt"].second) << name;
    }

    // Messages carry their file's name, and are those of one at a time;
    // the tally comes last.
    std::vector<std::string> pairedErr = Lines(paired.err), singleErr = Lines(single.err);
    ASSERT_FALSE(pairedErr.empty());
    EXPECT_EQ(pairedErr.back(), "7 files: 5 complete, 2 failed (events.qev, missing.qvt)");
    EXPECT_EQ(singleErr.back(), pairedErr.back());
    for (const std::string& line : pairedErr) {
        if (&line == &pairedErr.back()) continue;
        const auto input = std::find_if(Inputs.begin(), Inputs.end(),
                                        [&](const std::string& name) { return line.rfind(name + ": ", 0) == 0; });
        EXPECT_NE(input, Inputs.end()) << line;
    }
    EXPECT_NE(paired.err.find("missing.qvt: Error opening file (No such file or directory)\n"), std::string::npos)
        << paired.err;
    EXPECT_NE(paired.err.find("events.qev: Not a video tracker file"), std::string::npos) << paired.err;
    std::sort(singleErr.begin(), singleErr.end());
    std::sort(pairedErr.begin(), pairedErr.end());
    EXPECT_EQ(pairedErr, singleErr);
}

// JSON lines come whole and in input order too, and a call whose every file
// completes ends with status 0.
TEST_F(Jobs, JsonLinesInInputOrderAndStatus0WhenEveryFileCompletes) {
    const std::vector<std::string> good{"large.qvt", "a.qvt", "b.qvt", "c.qvt", "d.qvt"};
    std::vector<std::string> arguments{"process", "--order", "--json", "--jobs", "2"};
    arguments.insert(arguments.end(), good.begin(), good.end());
    const CliRun run = RunCli(arguments, two.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "5 files: 5 complete, 0 failed\n");
    const std::vector<json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), good.size());
    for (size_t k = 0; k < good.size(); ++k) {
        EXPECT_EQ(lines[k].at("input"), good[k]);
        EXPECT_EQ(lines[k].at("complete"), true);
    }
}

// Runs the call with the processors it may use limited to the first
// `count` of those this test may use (children inherit a thread's set; on
// Windows, the process's).
#ifdef _WIN32
int AllowedProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    return std::popcount(static_cast<uint64_t>(process));
}

CliRun RunOnProcessors(int count, const std::vector<std::string>& arguments, const std::string& folder) {
    DWORD_PTR all = 0, system = 0, limited = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &all, &system)) throw std::runtime_error("affinity");
    for (int cpu = 0, taken = 0; cpu < 64 && taken < count; ++cpu)
        if ((all >> cpu) & 1) {
            limited |= DWORD_PTR{1} << cpu;
            ++taken;
        }
    if (!SetProcessAffinityMask(GetCurrentProcess(), limited)) throw std::runtime_error("affinity");
    CliRun run = RunCli(arguments, folder);
    SetProcessAffinityMask(GetCurrentProcess(), all);
    return run;
}
#else
int AllowedProcessors() {
    cpu_set_t all;
    return sched_getaffinity(0, sizeof all, &all) == 0 ? CPU_COUNT(&all) : 0;
}

CliRun RunOnProcessors(int count, const std::vector<std::string>& arguments, const std::string& folder) {
    cpu_set_t all, limited;
    CPU_ZERO(&limited);
    if (sched_getaffinity(0, sizeof all, &all) != 0) throw std::runtime_error("sched_getaffinity");
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &limited);
            ++taken;
        }
    if (sched_setaffinity(0, sizeof limited, &limited) != 0) throw std::runtime_error("sched_setaffinity");
    CliRun run = RunCli(arguments, folder);
    sched_setaffinity(0, sizeof all, &all);
    return run;
}
#endif

// --jobs 0 is one run per processor: on one processor it is --jobs 1, on two
// it runs two at a time; the messages are the same either way.
TEST_F(Jobs, ZeroIsOneRunPerProcessor) {
    ASSERT_GE(AllowedProcessors(), 2) << "this test needs two processors";
    const std::vector<std::string> arguments{"process", "--order", "--jobs", "0", "missing.qvt", "a.qvt"};
    const CliRun onOne = RunOnProcessors(1, arguments, one.Path());
    EXPECT_EQ(onOne.exitCode, 1);
    const std::vector<std::string> messages{
        "missing.qvt: Error opening file (No such file or directory)",
        "2 files: 1 complete, 1 failed (missing.qvt)"};
    EXPECT_EQ(Lines(onOne.err), messages);
    const CliRun onTwo = RunOnProcessors(2, arguments, two.Path());
    EXPECT_EQ(onTwo.exitCode, 1);
    EXPECT_EQ(Lines(onTwo.err), messages);
    EXPECT_EQ(onTwo.out, onOne.out);
}

// On a terminal, several files at a time show one bar of the files done
// instead of each phase's; one file with --jobs runs as it does without.
TEST_F(Jobs, OneBarOfFilesDoneOnATerminal) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a pseudo-terminal; Wine gives a test's child no console to draw on";
#endif
    const CliRun batch =
        RunCliOnTerminal({"process", "--remove-duplicates", "--jobs", "2", two.File("a.qvt"), two.File("b.qvt"),
                          two.File("missing.qvt")});
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_NE(batch.err.find("Files done: 0 of 3"), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("Files done: 3 of 3"), std::string::npos) << batch.err;
    EXPECT_EQ(batch.err.find("Duplicate Record Removal - Phase"), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find(two.File("missing.qvt") + ": Error opening file"), std::string::npos) << batch.err;

    const CliRun alone = RunCliOnTerminal({"process", "--remove-duplicates", "--jobs", "2", two.File("missing.qvt")});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_EQ(alone.err.find("Files done"), std::string::npos) << alone.err;
    EXPECT_EQ(alone.err, two.File("missing.qvt") + ": Error opening file (No such file or directory)\r\n");
    const CliRun oneFile = RunCliOnTerminal({"process", "--remove-duplicates", "--jobs", "2", two.File("a.qvt")});
    EXPECT_NE(oneFile.err.find("Duplicate Record Removal - Phase 1 of 2"), std::string::npos) << oneFile.err;
}

} // namespace
} // namespace orvandel::test

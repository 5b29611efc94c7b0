// orvandel-cli process ended by a signal in the middle of a run leaves no
// temporary file and nothing partial under an output's name; one whose
// stdout or stderr is closed keeps its messages out of its report.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRunner.h"
#include "platform/Sha256.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::RunCli;
using test::StartedCli;
using test::TempDir;

// Long enough that each step writes its video file for some tens of
// milliseconds (4 x 73 MB in all).
constexpr char SampleRecords[] = "40000";
const std::vector<std::string> Process{"process", "--remove-duplicates", "--fields", "--order", "--smooth",
                                       "--report",  "run.jsonl",           "s.qvt"};

[[maybe_unused]] std::string DigestOf(const std::string& path) {
    std::string digest;
    uint64_t size = 0;
    return DigestFile(path, digest, size) == 0 ? digest : "unreadable";
}

// The digest of every file in `folder` but `except`.
[[maybe_unused]] std::map<std::string, std::string> Digests(const std::string& folder, const std::string& except) {
    std::map<std::string, std::string> digests;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != except) digests[name] = DigestOf(entry.path().string());
    }
    return digests;
}

// Waits until `path` exists (true), or until the run has ended or a minute
// has passed (false).
[[maybe_unused]] bool AppearsDuringTheRun(const std::string& path, StartedCli& run) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(path)) {
        if (run.HasEnded() || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

struct Moment {
    const char* name;
    const char* appeared;  // the output whose appearance marks it; nullptr: a delay after the start
};

struct Ending {
    const char* name;
    int signal;
};

// A second process signals a real run at several moments: while it reads
// its input, while the first step writes its video file (its events are
// written), and while the third does. Each signal ends the run with the
// signal's status; whatever ended it, SIGKILL included, no hidden temporary
// name is left, the report (written at the end) is not there, and every
// output present is the complete one of an uninterrupted run.
#ifdef _WIN32
// On Windows what ends a console program is a console control event: a run
// that Ctrl+Break ends at several moments leaves no hidden name, and every
// output present is the complete one of an uninterrupted run. (A run ended
// from outside, as SIGKILL ends one, can leave its hidden names: Windows
// has no unnamed files.)
TEST(SignalCli, ARunEndedByAConsoleEventLeavesNothingBehind) {
    TempDir dir;
    const std::string sample = dir.File("s.qvt");
    ASSERT_EQ(RunCli({"sample", "--records", SampleRecords, sample}).exitCode, 0);
    const std::string reference = dir.File("reference");
    fs::create_directory(reference);
    fs::create_hard_link(sample, reference + "/s.qvt");
    ASSERT_EQ(RunCli(Process, reference).exitCode, 0);
    const std::map<std::string, std::string> complete = Digests(reference, "run.jsonl");
    ASSERT_EQ(complete.size(), 8u);
    const Moment moments[] = {
        {"while reading the input", nullptr},
        {"while the first step writes", "s_DupEV.qev"},
        {"while the third step writes", "s_DupRem_PrcFields_OrdCorEvMod.qev"},
    };
    for (const Moment& moment : moments) {
        const std::string row = std::string("Ctrl+Break ") + moment.name;
        const std::string folder = dir.File("run");
        fs::create_directory(folder);
        fs::create_hard_link(sample, folder + "/s.qvt");
        {
            StartedCli run(Process, folder);
            if (moment.appeared) {
                ASSERT_TRUE(AppearsDuringTheRun(folder + "/" + moment.appeared, run))
                    << row << ": the run ended before that moment; the sample is too small";
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
            ASSERT_FALSE(run.HasEnded()) << row << ": the run ended before the event; the sample is too small";
            if (!run.Interrupt())
                GTEST_SKIP() << "no console control event could be sent (Wine sends none to a test's child); "
                                "this test runs on Windows";
            EXPECT_EQ(static_cast<unsigned>(run.ExitCode()), 0xC000013Au) << row << "\n" << run.Err();
        }
        for (const auto& [name, digest] : Digests(folder, "")) {
            EXPECT_NE(name.rfind(".orvandel-", 0), 0u) << row << ": left " << name;
            const auto expected = complete.find(name);
            if (expected == complete.end()) {
                ADD_FAILURE() << row << ": " << name << " should not be there";
            } else {
                EXPECT_EQ(digest, expected->second) << row << ": " << name << " is not the complete output";
            }
        }
        fs::remove_all(folder);
    }
}
#endif

TEST(SignalCli, ARunEndedBySignalLeavesNothingBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals; Windows has console control events instead";
#else
    TempDir dir;
    const std::string sample = dir.File("s.qvt");
    ASSERT_EQ(RunCli({"sample", "--records", SampleRecords, sample}).exitCode, 0);
    const std::string inputDigest = DigestOf(sample);
    // The outputs of a run that nothing ended.
    const std::string reference = dir.File("reference");
    fs::create_directory(reference);
    ASSERT_EQ(::link(sample.c_str(), (reference + "/s.qvt").c_str()), 0);
    ASSERT_EQ(RunCli(Process, reference).exitCode, 0);
    const std::map<std::string, std::string> complete = Digests(reference, "run.jsonl");
    ASSERT_EQ(complete.size(), 8u);  // the input and seven outputs

    const Moment moments[] = {
        {"while reading the input", nullptr},
        {"while the first step writes", "s_DupEV.qev"},
        {"while the third step writes", "s_DupRem_PrcFields_OrdCorEvMod.qev"},
    };
    const Ending endings[] = {
        {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGPIPE", SIGPIPE}, {"SIGKILL", SIGKILL},
    };
    for (const Ending& ending : endings) {
        for (const Moment& moment : moments) {
            const std::string row = std::string(ending.name) + " " + moment.name;
            const std::string folder = dir.File("run");
            fs::create_directory(folder);
            ASSERT_EQ(::link(sample.c_str(), (folder + "/s.qvt").c_str()), 0);
            {
                StartedCli run(Process, folder);
                if (moment.appeared) {
                    ASSERT_TRUE(AppearsDuringTheRun(folder + "/" + moment.appeared, run))
                        << row << ": the run ended before that moment; the sample is too small";
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(15));
                }
                ASSERT_FALSE(run.HasEnded()) << row << ": the run ended before the signal; the sample is too small";
                ASSERT_EQ(::kill(run.Pid(), ending.signal), 0) << row;
                const int status = run.Wait();
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal)
                    << row << ": wait status " << status << "\n" << run.Err();
            }
            for (const auto& [name, digest] : Digests(folder, "")) {
                EXPECT_NE(name.rfind(".orvandel-", 0), 0u) << row << ": left " << name;
                const auto expected = complete.find(name);
                if (expected == complete.end()) {
                    ADD_FAILURE() << row << ": " << name << " should not be there";
                } else {
                    EXPECT_EQ(digest, expected->second) << row << ": " << name << " is not the complete output";
                }
            }
            fs::remove_all(folder);
        }
    }
    EXPECT_EQ(DigestOf(sample), inputDigest);
#endif
}

// With stdout or stderr closed, the report's temporary file must not take
// its descriptor: the report holds its JSON lines and nothing else, while
// the messages (a missing input here) go nowhere.
TEST(SignalCli, ClosedStandardOutputOrErrorStaysOutOfTheReport) {
    TempDir dir;
    ASSERT_EQ(RunCli({"sample", "--records", "1000", dir.File("a.qvt")}).exitCode, 0);
    const struct {
        const char* name;
        std::vector<int> closed;
    } cases[] = {
        {"stdout closed", {1}},
        {"stderr closed", {2}},
        {"both closed", {1, 2}},
    };
    for (const auto& c : cases) {
        const std::string report = dir.File("run.jsonl");
        fs::remove(report);
        StartedCli run({"process", "--order", "--report", "run.jsonl", "a.qvt", "missing.qvt"}, dir.Path(), c.closed);
        EXPECT_EQ(run.ExitCode(), 1) << c.name;
        ASSERT_TRUE(fs::exists(report)) << c.name;
        const std::string text = test::ReadWholeFile(report);
        size_t lines = 0;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            ++lines;
            const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
            EXPECT_TRUE(object.is_object() && object.value("tool", "") == "orvandel-cli")
                << c.name << ": not a report line: " << line;
        }
        EXPECT_EQ(lines, 2u) << c.name << ":\n" << text;
    }
}

} // namespace
} // namespace orvandel

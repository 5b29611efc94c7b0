// What a call may write, checked before it writes anything: no input, no two
// of its own files the same, no device, FIFO or folder replaced. A clash is
// refused with status 2 and one message naming both paths; every input keeps
// its bytes and nothing else appears. Also standard output as the report or
// the change log, the output folder, and the dry run's look at every name.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <map>

#include "cli/CliRunner.h"
#include "support/Fixture.h"

namespace orvandel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ClashCase {
    const char* name;
    // Made in the folder before the call: "in.qvt" and "b.qvt" are always
    // there; these are links, devices and the like.
    void (*prepare)(const TempDir& dir);
    std::vector<std::string> arguments;  // run in the folder
    std::vector<const char*> named;      // what the one message must name
};

void Nothing(const TempDir&) {}

const ClashCase clashCases[] = {
    {"ReportIsTheInput", Nothing, {"process", "--order", "--report", "in.qvt", "in.qvt"}, {"in.qvt", "the report"}},
    {"ChangeLogIsALaterInput", Nothing, {"process", "--order", "--changes", "b.qvt", "in.qvt", "b.qvt"},
     {"b.qvt", "the change log"}},
    {"ReportIsAHardLinkToTheInput",
     [](const TempDir& dir) { fs::create_hard_link(dir.File("in.qvt"), dir.File("hard.jsonl")); },
     {"process", "--order", "--report", "hard.jsonl", "in.qvt"},
     {"hard.jsonl", "in.qvt"}},
#ifndef _WIN32
    {"ReportIsASymlinkToTheInput",
     [](const TempDir& dir) { fs::create_symlink("in.qvt", dir.File("soft.jsonl")); },
     {"process", "--order", "--report", "soft.jsonl", "in.qvt"},
     {"soft.jsonl", "in.qvt"}},
#endif
    {"ReportIsAnOutputOfTheRun", Nothing, {"process", "--order", "--report", "in_OrdCor.qvt", "in.qvt"},
     {"in_OrdCor.qvt", "the report"}},
    {"ReportIsTheChangeLog", Nothing, {"process", "--order", "--report", "x.csv", "--changes", "./x.csv", "in.qvt"},
     {"x.csv", "./x.csv"}},
#ifdef _WIN32
    // Windows has no FIFOs or device nodes in folders, and no symbolic
    // links without a privilege; its null device has a name of its own, and
    // names are the same whatever their case.
    {"ReportIsTheNullDevice", Nothing, {"process", "--order", "--report", "NUL", "in.qvt"}, {"NUL", "character device"}},
    {"ReportIsTheInputInAnotherCase", Nothing, {"process", "--order", "--report", "IN.QVT", "in.qvt"},
     {"IN.QVT", "in.qvt"}},
    {"OutputNamesThatDifferInCase",
     [](const TempDir& dir) { fs::copy_file(dir.File("in.qvt"), dir.File("In.dat")); },
     {"process", "--order", "in.qvt", "In.dat"},
     {"an output of in.qvt", "an output of In.dat"}},
#else
    {"ReportIsADevice",
     [](const TempDir& dir) { ASSERT_EQ(::mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
     {"process", "--order", "--report", "null", "in.qvt"},
     {"null", "character device"}},
    {"ReportIsAFifo", [](const TempDir& dir) { ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0666), 0); },
     {"process", "--order", "--report", "pipe", "in.qvt"},
     {"pipe", "FIFO"}},
#endif
    {"TwoInputsWithTheSameOutputNames",
     [](const TempDir& dir) { fs::copy_file(dir.File("in.qvt"), dir.File("in.dat")); },
     {"process", "--order", "in.qvt", "in.dat"},
     {"an output of in.qvt", "an output of in.dat"}},
    {"InputIsAnotherInputsOutput",
     [](const TempDir& dir) { fs::copy_file(dir.File("in.qvt"), dir.File("in_OrdCor.qvt")); },
     {"process", "--order", "in.qvt", "in_OrdCor.qvt"},
     {"in_OrdCor.qvt", "it is the input"}},
    {"AnOutputIsAFolder", [](const TempDir& dir) { fs::create_directory(dir.File("in_OrdCor.qvt")); },
     {"process", "--order", "--dry-run", "in.qvt"},
     {"in_OrdCor.qvt", "directory"}},
    {"OutputFolderIsAFile", Nothing, {"process", "--order", "--output-dir", "b.qvt", "in.qvt"},
     {"b.qvt", "output folder"}},
    {"SampleFaultsIsTheSample", Nothing, {"sample", "--faults", "same.qvt", "same.qvt"}, {"same.qvt", "the faults"}},
#ifndef _WIN32
    {"SampleTruthIsAFifo", [](const TempDir& dir) { ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0666), 0); },
     {"sample", "--truth", "pipe", "s.qvt"},
     {"pipe", "FIFO"}},
#endif
};

void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class Clash : public ::testing::TestWithParam<ClashCase> {};

// The folder's entries and each regular file's bytes.
std::map<std::string, std::string> Contents(const TempDir& dir) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : dir.List()) {
        const fs::path path = dir.File(name);
        contents[name] = fs::is_regular_file(fs::symlink_status(path)) ? ReadWholeFile(path.string()) : "";
    }
    return contents;
}

TEST_P(Clash, IsRefusedBeforeAnythingIsWritten) {
    const ClashCase& c = GetParam();
    TempDir dir;
    WriteVideoFile(dir.File("in.qvt"), {100000, 133333, 120000, 200000});
    WriteVideoFile(dir.File("b.qvt"), {100000, 133333, 166666});
    fs::copy_file(dir.File("in.qvt"), dir.File("in.png"));
    c.prepare(dir);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> before = Contents(dir);

    CliRun run = RunCli(c.arguments, dir.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    for (const char* part : c.named) EXPECT_NE(run.err.find(part), std::string::npos) << part << ": " << run.err;
    EXPECT_EQ(Contents(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, Clash, ::testing::ValuesIn(clashCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "-" is standard output, which then carries that file alone; the
// summaries go to stderr. With --json, or for both files, it is a usage
// error.
TEST(StandardOutput, CarriesTheReportOrTheChangeLogAlone) {
    TempDir dir;
    WriteVideoFile(dir.File("in.qvt"), {100000, 133333, 120000, 200000});
    CliRun report = RunCli({"process", "--order", "--report", "-", "in.qvt"}, dir.Path());
    ASSERT_EQ(report.exitCode, 0) << report.err;
    const json line = json::parse(report.out);
    EXPECT_EQ(line["steps"][0]["name"], "order");
    EXPECT_EQ(report.ErrLines().front(), "in.qvt: complete");

    CliRun changes = RunCli({"process", "--order", "--changes", "-", "in.qvt"}, dir.Path());
    ASSERT_EQ(changes.exitCode, 0) << changes.err;
    EXPECT_EQ(changes.out, "input,step,record,position,oldTimestamp,newTimestamp,relatedRecord\r\n"
                           "in.qvt,order,2,2,120000,133334,\r\n");

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"process", "--order", "--json", "--report", "-", "in.qvt"},
          std::vector<std::string>{"process", "--order", "--report", "-", "--changes", "-", "in.qvt"}}) {
        CliRun refused = RunCli(arguments, dir.Path());
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("standard output"), std::string::npos) << refused.err;
    }
}

// --output-dir: every output goes there, the folder is made when missing,
// and a dry run only checks that it could be.
TEST(OutputFolder, TakesEveryOutputAndIsMadeWhenMissing) {
    TempDir dir;
    fs::create_directory(dir.File("raw"));
    WriteVideoFile(dir.File("raw/in.qvt"), {100000, 133333, 120000, 200000});
#ifndef _WIN32
    ASSERT_EQ(::chmod(dir.File("raw").c_str(), 0555), 0);  // the archive is read only
#endif

    CliRun dry = RunCli({"process", "--json", "-n", "--order", "-o", "out/new", "raw/in.qvt"}, dir.Path());
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.JsonLines().at(0)["wouldWrite"][0], "out/new/in_OrdCor.qvt");
    EXPECT_FALSE(fs::exists(dir.File("out")));

    CliRun run = RunCli({"process", "--json", "--order", "-o", "out/new", "raw/in.qvt"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.JsonLines().at(0)["outputs"],
              (json{"out/new/in_OrdCor.qvt", "out/new/in_OrdCorEvOg.qev", "out/new/in_OrdCorEvMod.qev"}));
    for (const char* name : {"in_OrdCor.qvt", "in_OrdCorEvOg.qev", "in_OrdCorEvMod.qev"})
        EXPECT_TRUE(FileExists(dir.File(std::string("out/new/") + name))) << name;
    EXPECT_EQ(fs::directory_iterator(dir.File("raw"))->path().filename(), "in.qvt");
#ifndef _WIN32
    ::chmod(dir.File("raw").c_str(), 0755);
#endif
}

// A dry run looks at every name a full run would create, as the full run
// would find it: a name too long fails that file with the writer's
// message, status 1, complete false, as the real run does.
TEST(DryRun, FailsANameThatCannotBeCreatedAsTheRealRunDoes) {
    TempDir dir;
    const std::string base(245, 'n');  // + "_DupEV.qev" is 255 bytes, + "_DupRem.qvt" 256
    WriteVideoFile(dir.File(base + ".qvt"), {100000, 133333, 166666});
    CliRun dry = RunCli({"process", "--json", "--dry-run", "--remove-duplicates", base + ".qvt"}, dir.Path());
    CliRun real = RunCli({"process", "--json", "--remove-duplicates", base + ".qvt"}, dir.Path());
    EXPECT_EQ(dry.exitCode, 1);
    EXPECT_EQ(real.exitCode, 1);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_NE(dry.err.find("File name too long"), std::string::npos) << dry.err;
    const json line = dry.JsonLines().at(0);
    EXPECT_EQ(line["complete"], false);
    EXPECT_EQ(line["wouldWrite"], json{base + "_DupEV.qev"});
}

} // namespace
} // namespace orvandel::test

namespace orvandel::test {
namespace {

// A report line as process writes it, with `input` and one output.
std::string ReportLineFor(const json& input, const json& output) {
    json line = {{"tool", "orvandel-cli"}, {"reportVersion", 2}, {"input", input},
                 {"steps", json::array({{{"name", "order"}, {"outputs", json::array({output})}}})},
                 {"complete", true}};
    return line.dump() + "\n";
}

// verify never lies and never hangs: what it finds of each file a report
// names, and how it reads what is not a report.
TEST(Verify, TellsWhatItFoundOfEachFileAndNeverReadsWhatIsNoFile) {
    TempDir dir;
    fs::create_directory(dir.File("run"));
    WriteVideoFile(dir.File("run/in.qvt"), {100000, 133333, 120000, 200000});
    // Written from another folder: the names are relative to the report's.
    CliRun run = RunCli({"process", "--order", "--report", "run/r.jsonl", "run/in.qvt"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json line = json::parse(ReadWholeFile(dir.File("run/r.jsonl")));
    EXPECT_EQ(line["reportVersion"], 2);
    EXPECT_EQ(line["input"]["name"], "in.qvt");
    CliRun clean = RunCli({"verify", "run/r.jsonl"}, dir.Path());
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    CliRun elsewhere = RunCli({"verify", dir.File("run/r.jsonl")});
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.out << elsewhere.err;

    // A name that is not UTF-8 round-trips through its bytes (Windows names
    // are UTF-16: every one is UTF-8 here).
#ifndef _WIN32
    const std::string odd = std::string("in\xff") + ".qvt";
    fs::copy_file(dir.File("run/in.qvt"), dir.File("run/" + odd));
    CliRun oddRun = RunCli({"process", "--order", "--report", "odd.jsonl", odd}, dir.File("run"));
    ASSERT_EQ(oddRun.exitCode, 0) << oddRun.err;
    const json oddLine = json::parse(ReadWholeFile(dir.File("run/odd.jsonl")));
    EXPECT_EQ(oddLine["input"]["nameBytes"], "aW7/LnF2dA==");
    EXPECT_EQ(RunCli({"verify", "run/odd.jsonl"}, dir.Path()).exitCode, 0);
#endif

    // Entries verify must not read, or cannot vouch for.
#ifdef _WIN32
    const char* const noFile = "NUL";  // no FIFOs: the null device
    const char* const noFileKind = "character device";
#else
    ASSERT_EQ(::mkfifo(dir.File("run/pipe").c_str(), 0666), 0);
    const char* const noFile = "pipe";
    const char* const noFileKind = "FIFO";
#endif
    const json digest = {{"size", 0}, {"records", 0}, {"sha256", std::string(64, '0')}};
    json fifo = digest, withNul = digest, unverified = digest;
    fifo["name"] = noFile;
    withNul["name"] = std::string("in.qvt\0x", 8);
    unverified["name"] = "in.qvt";
    unverified["sha256"] = nullptr;
    std::ofstream(dir.File("run/odd-entries.jsonl")) << ReportLineFor(fifo, withNul) << ReportLineFor(unverified, fifo);
    CliRun entries = RunCli({"verify", "run/odd-entries.jsonl"}, dir.Path());
    EXPECT_EQ(entries.exitCode, 1);
    EXPECT_EQ(entries.OutLines().back(), "4 files: 0 OK, 2 CHANGED, 0 MISSING, 2 UNVERIFIED") << entries.out;
    EXPECT_NE(entries.err.find(noFileKind), std::string::npos) << entries.err;
    EXPECT_NE(entries.err.find("NUL"), std::string::npos) << entries.err;

    // What is no report: read in lines of at most 1 MB, 10 broken lines
    // end it, and each message stays short.
#ifdef _WIN32
    for (const std::string& notAReport : {dir.File("run/in.qvt")}) {  // no endless device
#else
    for (const std::string& notAReport : {std::string("/dev/zero"), dir.File("run/in.qvt")}) {
#endif
        SCOPED_TRACE(notAReport);
        CliRun none = RunCli({"verify", notAReport});
        EXPECT_EQ(none.exitCode, 2);
        EXPECT_LE(none.ErrLines().size(), 11u);
        EXPECT_LT(none.err.size(), 4000u);
    }
}

} // namespace
} // namespace orvandel::test

// Run reports, change logs, verify and info --check, run as a program: the
// report and change log tell exactly what sample planted and what process
// wrote, digests are those sha256sum prints, and verify notices a changed,
// a missing and a broken file.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincrypt.h>
#endif
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "cli/CliRunner.h"
#include "support/Fixture.h"

namespace orvandel::test {
namespace {

using nlohmann::json;

const std::vector<std::string> AllSteps{"--remove-duplicates", "--fields", "--order", "--smooth"};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What sha256sum prints for `path`: on Windows, what the older CryptoAPI
// (not the CNG the program uses) computes.
#ifdef _WIN32
std::string Sha256sum(const std::string& path) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return {};
    HCRYPTHASH hash = 0;
    std::string digest;
    if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        const std::string bytes = test::ReadWholeFile(path);
        BYTE value[32];
        DWORD length = sizeof value;
        if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
            CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0)) {
            static constexpr char hex[] = "0123456789abcdef";
            for (DWORD k = 0; k < length; ++k) {
                digest += hex[value[k] >> 4];
                digest += hex[value[k] & 15];
            }
        }
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return digest;
}
#else
std::string Sha256sum(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("sha256sum '" + path + "'").c_str(), "r"), pclose);
    if (!pipe) return {};
    char digest[65] = {};
    if (std::fscanf(pipe.get(), "%64s", digest) != 1) return {};
    return digest;
}
#endif

class Provenance : public ::testing::Test {
protected:
    // Runs orvandel-cli in the test's folder, on names relative to it.
    CliRun Run(const std::vector<std::string>& arguments) const { return RunCli(arguments, dir.Path()); }
    CliRun Process(std::vector<std::string> options) const {
        options.insert(options.begin(), "process");
        options.push_back("--quiet");
        options.push_back("rec.qvt");
        return Run(options);
    }
    json ReportLine(const std::string& name = "report.jsonl") const {
        const std::vector<std::string> lines = Lines(ReadWholeFile(dir.File(name)));
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? json() : json::parse(lines[0]);
    }

    TempDir dir;
};

// The change log lists exactly the faults sample planted, in the same order;
// the report's counts are the planted ones and every digest is sha256sum's.
TEST_F(Provenance, ReportAndChangeLogMatchThePlantedFaults) {
    ASSERT_EQ(Run({"sample", "--records", "3000", "--faults", "faults.csv", "rec.qvt"}).exitCode, 0);
    std::vector<std::string> options = AllSteps;
    for (const char* extra : {"--report", "report.jsonl", "--changes", "changes.csv", "--json"}) options.push_back(extra);
    CliRun run = Process(options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string faults = ReadWholeFile(dir.File("faults.csv"));
    EXPECT_EQ(ReadWholeFile(dir.File("changes.csv")), faults);
    const std::vector<std::string> rows = Lines(faults);
    ASSERT_GT(rows.size(), 10u);
    EXPECT_EQ(rows[0], "input,step,record,position,oldTimestamp,newTimestamp,relatedRecord\r");
    std::map<std::string, int> perStep;
    for (size_t k = 1; k < rows.size(); ++k) ++perStep[rows[k].substr(8, rows[k].find(',', 8) - 8)];

    const json line = ReportLine();
    const json printed = run.JsonLines().at(0);
    EXPECT_EQ(line.at("tool"), "orvandel-cli");
    EXPECT_EQ(line.at("arguments").back(), "rec.qvt");
    EXPECT_EQ(line.at("complete"), true);
    EXPECT_EQ(line.at("settings").at("backtrack"), 120);
    EXPECT_EQ(line.at("settings").at("frameRate"), "ntsc");
    const json& input = line.at("input");
    EXPECT_EQ(input.at("name"), "rec.qvt");
    EXPECT_EQ(input.at("records"), 3000);
    EXPECT_EQ(input.at("hasHeader"), true);
    EXPECT_EQ(input.at("size"), std::filesystem::file_size(dir.File("rec.qvt")));
    EXPECT_EQ(input.at("sha256"), Sha256sum(dir.File("rec.qvt")));

    const json& steps = line.at("steps");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].at("results").at("duplicatesFound"), perStep["duplicates"]);
    EXPECT_EQ(steps[1].at("results").at("fieldsCorrected"), perStep["fields"]);
    EXPECT_EQ(steps[2].at("results").at("outOfOrderFound"), perStep["order"]);
    EXPECT_EQ(steps[3].at("results").at("framePeriod"), printed.at("framePeriod"));
    EXPECT_GT(steps[3].at("results").at("shift").at("largest").get<uint64_t>(), 0u);
    std::vector<std::string> outputs;
    for (const json& step : steps) {
        for (const json& output : step.at("outputs")) {
            const std::string name = output.at("name");
            outputs.push_back(name);
            EXPECT_EQ(output.at("sha256"), Sha256sum(dir.File(name))) << name;
            EXPECT_EQ(output.at("size"), std::filesystem::file_size(dir.File(name))) << name;
        }
    }
    EXPECT_EQ(outputs, printed.at("outputs").get<std::vector<std::string>>());
    EXPECT_EQ(steps[0].at("outputs")[0].at("records"), perStep["duplicates"]);
}

// A dry run reports the same results and no outputs; a final-only run lists
// only what it wrote.
TEST_F(Provenance, DryAndFinalOnlyReportsListWhatWasWritten) {
    ASSERT_EQ(Run({"sample", "--records", "500", "rec.qvt"}).exitCode, 0);
    for (const char* mode : {"--dry-run", "--final-only"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> options = AllSteps;
        for (const char* extra : {mode, "--report", "report.jsonl"}) options.push_back(extra);
        ASSERT_EQ(Process(options).exitCode, 0);
        const json line = ReportLine();
        EXPECT_EQ(line.at("settings").at(std::string(mode) == "--dry-run" ? "dryRun" : "finalOnly"), true);
        std::vector<std::string> outputs;
        for (const json& step : line.at("steps"))
            for (const json& output : step.at("outputs")) outputs.push_back(output.at("name"));
        if (std::string(mode) == "--dry-run")
            EXPECT_TRUE(outputs.empty());
        else
            EXPECT_EQ(outputs, (std::vector<std::string>{"rec_DupEV.qev", "rec_DupRem_PrcFields_OrdCorEvOg.qev",
                                                         "rec_DupRem_PrcFields_OrdCorEvMod.qev",
                                                         "rec_DupRem_PrcFields_OrdCor_Smoothed.qvt"}));
        EXPECT_EQ(line.at("steps").size(), 4u);
    }
}

// A chain that ends early: the report lists the steps that ran with what
// they wrote, names the failed step and carries its message.
TEST_F(Provenance, ReportOfARunThatEndedEarly) {
    // No interval under half a second: smoothing has no frame period to use.
    WriteVideoFile(dir.File("rec.qvt"), {1000000, 2000000, 3000000});
    CliRun run = Process({"--remove-duplicates", "--order", "--smooth", "--report", "report.jsonl"});
    EXPECT_EQ(run.exitCode, 1);
    const json line = ReportLine();
    EXPECT_EQ(line.at("complete"), false);
    EXPECT_EQ(line.at("failedStep"), "smoothing");
    ASSERT_EQ(line.at("messages").size(), 1u);
    EXPECT_NE(line.at("messages")[0].get<std::string>().find("frame period"), std::string::npos);
    const json& steps = line.at("steps");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].at("outputs").size(), 3u);
    EXPECT_TRUE(steps[2].at("outputs").empty());
    EXPECT_EQ(steps[0].at("name"), "duplicates");
    EXPECT_EQ(steps[1].at("name"), "order");
    EXPECT_EQ(steps[1].at("outputs").size(), 3u);
}

// A report that cannot be created stops the call before any correction runs.
TEST_F(Provenance, ReportThatCannotBeCreatedStopsTheCall) {
    ASSERT_EQ(Run({"sample", "--records", "100", "rec.qvt"}).exitCode, 0);
    std::filesystem::create_directory(dir.File("taken.jsonl"));
    WriteFileBytes(dir.File("plain"), {1});
    // A folder under the name is refused with the other paths, before
    // anything: a usage error.
    const struct {
        const char* name;
        std::vector<std::string> options;
        int status;
    } cases[] = {
        {"no folder", {"--report", "missing/report.jsonl"}, 1},
        {"a folder in its place", {"--report", "taken.jsonl"}, 2},
        {"a file as its folder", {"--report", "plain/report.jsonl"}, 1},
        {"change log in a folder's place", {"--report", "report.jsonl", "--changes", "taken.jsonl"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = AllSteps;
        options.insert(options.end(), c.options.begin(), c.options.end());
        CliRun run = Process(options);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.ErrLines().size(), 1u) << run.err;
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"plain", "rec.qvt", "taken.jsonl"}));
    }
}

// verify: all OK; then a flipped byte, a deleted output and a broken report
// line, each found.
TEST_F(Provenance, VerifyFindsChangedMissingAndBrokenFiles) {
    ASSERT_EQ(Run({"sample", "--records", "300", "rec.qvt"}).exitCode, 0);
    ASSERT_EQ(Process({"--remove-duplicates", "--order", "--report", "report.jsonl"}).exitCode, 0);
    CliRun clean = Run({"verify", "report.jsonl"});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.OutLines().back(), "6 files: 6 OK, 0 CHANGED, 0 MISSING, 0 UNVERIFIED");

    // One byte of the order correction's video file flipped, the event file
    // of duplicates gone.
    const std::string changed = dir.File("rec_DupRem_OrdCor.qvt");
    std::vector<uint8_t> bytes = ReadFileBytes(changed);
    bytes[HeaderSize + 100] ^= 1;
    WriteFileBytes(changed, bytes);
    std::filesystem::remove(dir.File("rec_DupEV.qev"));
    CliRun broken = Run({"verify", "report.jsonl"});
    EXPECT_EQ(broken.exitCode, 1);
    const std::vector<std::string> lines = broken.OutLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CHANGED rec_DupRem_OrdCor.qvt"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MISSING rec_DupEV.qev"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OK rec.qvt"), lines.end());
    EXPECT_EQ(lines.back(), "6 files: 4 OK, 1 CHANGED, 1 MISSING, 0 UNVERIFIED");

    // A report whose second line was cut short is no report.
    std::string text = ReadWholeFile(dir.File("report.jsonl"));
    text += text.substr(0, text.size() / 2) + "\n";
    std::ofstream(dir.File("cut.jsonl"), std::ios::binary) << text;
    CliRun cut = Run({"verify", "cut.jsonl"});
    EXPECT_EQ(cut.exitCode, 2);
    ASSERT_EQ(cut.ErrLines().size(), 1u) << cut.err;
    EXPECT_NE(cut.ErrLines()[0].find("cut.jsonl:2:"), std::string::npos) << cut.err;
}

// info --check finds what a real run finds, and the gaps of a small
// recording with a known pause and a backward jump.
TEST_F(Provenance, CheckFindsWhatARunFinds) {
    ASSERT_EQ(Run({"sample", "--records", "2000", "--seed", "7", "rec.qvt"}).exitCode, 0);
    std::vector<std::string> options = AllSteps;
    options.push_back("--json");
    CliRun real = Process(options);
    ASSERT_EQ(real.exitCode, 0);
    CliRun check = Run({"info", "--check", "--json", "rec.qvt"});
    ASSERT_EQ(check.exitCode, 1) << check.err;  // it needs corrections
    const json checked = check.JsonLines().at(0);
    const json found = real.JsonLines().at(0);
    for (const char* key : {"duplicatesFound", "fieldsCorrected", "outOfOrderFound", "framePeriod"})
        EXPECT_EQ(checked.at(key), found.at(key)) << key;
    EXPECT_EQ(checked.at("verdict"), "needs: duplicates, fields, order");

    // 100 us frames; a pause of 450 us before record 3 (three frames
    // missing), a jump 250 us back at record 5, then frames again.
    WriteVideoFile(dir.File("gaps.qvt"), {1000, 1100, 1200, 1650, 1750, 1500, 1600, 1700, 1800, 1900});
    CliRun gaps = Run({"info", "--check", "--json", "--max-interval", "50", "gaps.qvt"});
    ASSERT_EQ(gaps.exitCode, 1) << gaps.err;
    const json g = gaps.JsonLines().at(0);
    EXPECT_EQ(g.at("droppedFrames").at("gaps"), 1);
    EXPECT_EQ(g.at("longestGap"), (json{{"microseconds", 450}, {"record", 3}}));
    EXPECT_EQ(g.at("largestBackwardJump"), (json{{"microseconds", 250}, {"record", 5}}));
    EXPECT_EQ(g.at("duration"), "0:00:00.000900");
    EXPECT_EQ(g.at("verdict"), "needs: order");
    CliRun text = Run({"info", "--check", "gaps.qvt"});
    EXPECT_NE(text.out.find("needs: order"), std::string::npos) << text.out;
}

} // namespace
} // namespace orvandel::test

// orvandel-cli process --retime, run as a program on recordings made from a
// known frame clock: every record within the jitter of its true time, the
// same results in every write mode, and what info --check says of timing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/CliRunner.h"
#include "support/Fixture.h"

namespace orvandel::test {
namespace {

using nlohmann::json;

// The true timestamps of `sample --truth`, one per record, in file order.
std::vector<int64_t> ReadTruth(const std::string& path) {
    std::istringstream rows(ReadWholeFile(path));
    std::vector<int64_t> truth;
    std::string row;
    std::getline(rows, row);  // the header
    while (std::getline(rows, row)) truth.push_back(std::stoll(row.substr(row.find(',') + 1)));
    return truth;
}

struct ClockCase {
    const char* name;
    std::vector<std::string> sample;  // options of sample besides the faults, which are off
    int64_t jitter;
};

const ClockCase clockCases[] = {
    {"Drops", {"--dropped", "0.01", "--bursts", "0.002"}, 250},
    {"DriftAndPauses", {"--drift-ppm", "80", "--pauses", "3", "--frame-period", "20000"}, 250},
    {"NoHeaderWideJitter", {"--no-header", "--dropped", "0.02"}, 2000},
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class RetimeClock : public ::testing::TestWithParam<ClockCase> {
protected:
    TempDir dir;
};

TEST_P(RetimeClock, EveryRecordWithinTheJitterOfItsTrueTime) {
    const ClockCase& c = GetParam();
    std::vector<std::string> sample{"sample", "--records", "12000", "--duplicates", "0", "--swapped-fields", "0",
                                    "--out-of-order", "0", "--jitter", std::to_string(c.jitter), "--truth",
                                    "truth.csv"};
    sample.insert(sample.end(), c.sample.begin(), c.sample.end());
    sample.push_back("rec.qvt");
    ASSERT_EQ(RunCli(sample, dir.Path()).exitCode, 0);
    const bool header = std::find(c.sample.begin(), c.sample.end(), "--no-header") == c.sample.end();
    const std::vector<int64_t> truth = ReadTruth(dir.File("truth.csv"));

    CliRun run = RunCli({"process", "--json", "--retime", "--report", "r.jsonl", "--changes", "c.csv", "rec.qvt"},
                        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<int64_t> retimed = VideoTimestampsOf(dir.File("rec_Retimed.qvt"), header);
    ASSERT_EQ(retimed.size(), truth.size());
    double largest = 0, sum = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        const double error = std::abs(static_cast<double>(retimed[i] - truth[i]));
        largest = std::max(largest, error);
        sum += error;
        if (i > 0) {
            ASSERT_GT(retimed[i], retimed[i - 1]) << i;
        }
    }
    EXPECT_LE(largest, static_cast<double>(c.jitter));
    EXPECT_LE(sum / static_cast<double>(truth.size()), static_cast<double>(c.jitter) / 10);
    // Only the timestamps changed.
    const std::vector<uint8_t> in = ReadFileBytes(dir.File("rec.qvt")), out = ReadFileBytes(dir.File("rec_Retimed.qvt"));
    ASSERT_EQ(in.size(), out.size());
    const size_t first = header ? HeaderSize : 0;
    for (size_t at = 0; at < in.size(); ++at) {
        const size_t inRecord = (at - first) % VideoRecordSize;
        if (at < first || inRecord < 6 || inRecord >= 14) {
            ASSERT_EQ(in[at], out[at]) << at;
        }
    }

    // The JSON line, the report and the change log.
    const json line = run.JsonLines().at(0);
    EXPECT_LE(line["retiming"]["shift"]["largest"].get<double>(), 2.0 * static_cast<double>(c.jitter));
    EXPECT_EQ(line["warnings"], json::array());
    const json report = json::parse(ReadWholeFile(dir.File("r.jsonl")));
    EXPECT_EQ(report["settings"]["retime"], true);
    EXPECT_EQ(report["steps"][0]["name"], "retiming");
    EXPECT_EQ(report["steps"][0]["results"], line["retiming"]);
    EXPECT_EQ(ReadWholeFile(dir.File("c.csv")), "input,step,record,position,oldTimestamp,newTimestamp,relatedRecord\r\n");

    // info --check gives the clock's period and what each way would do.
    CliRun check = RunCli({"info", "--check", "--json", "rec.qvt"}, dir.Path());
    const json checked = check.JsonLines().at(0);
    EXPECT_EQ(checked["framePeriodFromClock"], line["retiming"]["framePeriod"]);
    EXPECT_EQ(checked["wouldShift"]["retiming"], line["retiming"]["shift"]["largest"]);
    EXPECT_GT(checked["wouldShift"]["smoothing"], checked["wouldShift"]["retiming"]);
}

INSTANTIATE_TEST_SUITE_P(Clocks, RetimeClock, ::testing::ValuesIn(clockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After the other steps, in each write mode: the same results, and the
// final-only and every-step runs write the same retimed file.
TEST(RetimeModes, TheThreeWriteModesAgree) {
    TempDir dir;
    ASSERT_EQ(RunCli({"sample", "--records", "3000", "--dropped", "0.01", "rec.qvt"}, dir.Path()).exitCode, 0);
    const std::vector<std::string> steps{"process", "--json", "--remove-duplicates", "--fields", "--order", "--retime"};
    const auto run = [&](const char* mode) {
        std::vector<std::string> arguments = steps;
        if (*mode) arguments.push_back(mode);
        arguments.push_back("rec.qvt");
        CliRun result = RunCli(arguments, dir.Path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.JsonLines().at(0);
    };
    const std::string last = dir.File("rec_DupRem_PrcFields_OrdCor_Retimed.qvt");
    const json every = run("");
    const std::vector<uint8_t> everyBytes = ReadFileBytes(last);
    std::remove(last.c_str());
    const json dry = run("--dry-run");
    EXPECT_FALSE(FileExists(last));
    const json final = run("--final-only");
    for (const json* other : {&dry, &final}) {
        for (const char* key : {"duplicatesFound", "fieldsCorrected", "outOfOrderFound", "retiming", "warnings"})
            EXPECT_EQ(other->at(key), every.at(key)) << key;
    }
    EXPECT_EQ(ReadFileBytes(last), everyBytes);
}

} // namespace
} // namespace orvandel::test

// Record smoothing with and without binning: new timestamps to the
// microsecond, the calculated frame period, the override, the refusals that
// write nothing, and failures of the new video file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "corrections/RecordSmoothing.h"
#include "datafile/Formats.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr char FirstCaption[] = "Record Smoothing- Phase 1 of 2 - Computing Modified Timestamp List";
constexpr char WritingCaption[] = "Record Smoothing - Phase 2 of 2 - Writing new Video File";

// Binned runs RecordSmoothing, which puts records on a grid counted back from the last record.
// NoBins runs RecordSmoothingNoBins, which moves a record only when it is closer than one period
// to the moved record after it.
enum class Variant { Binned, NoBins };

const char* VariantName(Variant variant) { return variant == Variant::Binned ? "binned" : "no bins"; }

// Compares bit patterns, so a period handed back must be exactly the expected value, not merely
// equal within rounding.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class RecordSmoothingTest : public ::testing::Test {
protected:
    // Writes run.qvt and smooths it; `frameRate` is the value handed in.
    int32_t Run(Variant variant, const std::vector<int64_t>& timestamps, bool overrideFrameRate,
                bool withHeader = true) {
        fileSpec.timestamps = timestamps;
        fileSpec.withHeader = withHeader;
        input = test::WriteRecordFile(dir.File("run.qvt"), fileSpec);
        return RunAgain(variant, overrideFrameRate);
    }
    // Runs the chosen object again on the current input without rewriting it. frameRate goes in
    // and comes back as the period the run used.
    int32_t RunAgain(Variant variant, bool overrideFrameRate) {
        return variant == Variant::Binned ? smoothing.ProcessFile(input, frameRate, overrideFrameRate)
                                          : noBins.ProcessFile(input, frameRate, overrideFrameRate);
    }
    std::string OutputName(Variant variant) const {
        return dir.File(variant == Variant::Binned ? "run_Smoothed.qvt" : "run_SmoothedNoBins.qvt");
    }
    // The input's bytes with record i stamped `timestamps[i]`.
    std::vector<uint8_t> Restamped(const std::vector<int64_t>& timestamps) const {
        return test::BuildRestamped(fileSpec, timestamps);
    }
    // Leaves only run.qvt in the directory and empties both recorders, so the next case's file
    // counts and message checks start from nothing.
    void Reset() {
        messages.messages.clear();
        progress.windows.clear();
        for (const std::string& name : dir.List())
            if (name != "run.qvt") std::remove(dir.File(name).c_str());
    }

    test::TempDir dir;
    test::RecordFileSpec fileSpec;
    std::string input;
    RecordSmoothing smoothing;
    RecordSmoothingNoBins noBins;
    // Passed by reference. With the override it holds the period used; without it, it receives the
    // calculated period (NaN when there is none).
    double frameRate = 0.0;
    RecordingMessageSink messages;
    ScopedMessageSink messageScope{messages};
    test::RecordingProgressSink progress;
    ScopedProgressSink progressScope{progress};
};

struct SmoothingCase {
    const char* name;
    Variant variant;
    std::vector<int64_t> input;
    double period;
    std::vector<int64_t> output;
};

// Where a period differs from the mean interval of its file, the result also
// shows that the given period was used and no calculated one.
TEST_F(RecordSmoothingTest, GivenPeriodGivesTheseTimestamps) {
    // The grid cases follow a rule. A record's slot is floor(distance to the last / period) + 1,
    // pushed one slot past the next record's slot when it would not lie beyond that slot. Its
    // stamp is the last stamp minus slot times period, truncated toward zero. In the first case
    // 900 gets slot 2 (800), 805 would get 2 and is pushed to 3 (700), 795 goes to 4 and 700 to 5
    // (500). In the fractional case 1000 - 2 * 100.4 = 799.2 gives 799.
    const SmoothingCase cases[] = {
        {"grid, pushed records", Variant::Binned, {700, 795, 805, 900, 1000}, 100.0, {500, 600, 700, 800, 1000}},
        {"grid, second example", Variant::Binned, {690, 810, 905, 1000}, 100.0, {600, 800, 900, 1000}},
        {"grid, one period apart moves", Variant::Binned, {500, 600, 700, 800, 900, 1000}, 100.0,
         {400, 500, 600, 700, 800, 1000}},
        {"grid, fractional period", Variant::Binned, {850, 1000}, 100.4, {799, 1000}},
        {"grid, -0.5 truncates to 0", Variant::Binned, {10, 100}, 100.5, {0, 100}},
        // A record later than the last one counts as 0 before it: it lands
        // in slot 1, and a later-still record before it one slot earlier.
        {"grid, record later than the last", Variant::Binned, {1000, 1200, 1100}, 100.0, {900, 1000, 1100}},
        {"grid, two records later than the last", Variant::Binned, {1000, 1250, 1200, 1100}, 100.0,
         {800, 900, 1000, 1100}},
        {"spread, first example", Variant::NoBins, {700, 795, 805, 900, 1000}, 100.0, {600, 700, 800, 900, 1000}},
        {"spread, second example", Variant::NoBins, {690, 810, 905, 1000}, 100.0, {690, 800, 900, 1000}},
        {"spread, third example", Variant::NoBins, {500, 795, 805, 900, 1000}, 100.0, {500, 700, 800, 900, 1000}},
        {"spread, fractional period", Variant::NoBins, {950, 1000}, 100.4, {899, 1000}},
        {"spread, one period apart stays", Variant::NoBins, {700, 800, 900, 1000}, 100.0, {700, 800, 900, 1000}},
        {"spread, record later than the next", Variant::NoBins, {1200, 1000}, 100.0, {900, 1000}},
        {"spread, moved to exactly 0", Variant::NoBins, {50, 100}, 100.0, {0, 100}},
    };
    // In the spread cases, a record closer than one period before its moved successor becomes that
    // successor minus the period, truncated. So 905 becomes 900 and 810 becomes 800, while 690,
    // 110 before 800, stays.
    for (const SmoothingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        frameRate = c.period;
        // The override is on, so the given period is the one used.
        ASSERT_EQ(Run(c.variant, c.input, true), 0);
        EXPECT_EQ(test::ReadFileBytes(OutputName(c.variant)), Restamped(c.output));
        // The given period comes back unchanged in frameRate.
        EXPECT_TRUE(SameBits(frameRate, c.period));
        EXPECT_TRUE(messages.messages.empty());
        // The input file must come out unchanged.
        EXPECT_EQ(test::ReadFileBytes(input), test::BuildRecordFile(fileSpec));
    }
}

TEST_F(RecordSmoothingTest, InputWithoutHeaderBlockGivesOutputWithoutOne) {
    for (Variant variant : {Variant::Binned, Variant::NoBins}) {
        SCOPED_TRACE(VariantName(variant));
        Reset();
        frameRate = 100.0;
        ASSERT_EQ(Run(variant, {700, 795, 805, 900, 1000}, true, false), 0);
        // The same stamps as the first grid and spread cases, only without the header block.
        const std::vector<int64_t> expected = variant == Variant::Binned
                                                  ? std::vector<int64_t>{500, 600, 700, 800, 1000}
                                                  : std::vector<int64_t>{600, 700, 800, 900, 1000};
        EXPECT_EQ(test::ReadFileBytes(OutputName(variant)), Restamped(expected));
        EXPECT_EQ(test::ReadFileBytes(OutputName(variant)).size(), 5u * VideoRecordSize);
    }
}

struct PeriodCase {
    const char* name;
    std::vector<int64_t> input;
    double period;  // NaN when no interval counts
};

// The period is handed back through frameRate; without binning a NaN period
// leaves every record as it is.
TEST_F(RecordSmoothingTest, CalculatedPeriodIsTheMeanOfIntervalsBelowHalfASecond) {
    // Traced: 0, 499999, 999999, 1000000 gives intervals of 499999, 500000 and 1. The 500000 is
    // left out, so the mean is (499999 + 1) / 2 = 250000. A zero interval counts, as when 0 and
    // 100 give 50; a negative one does not.
    const PeriodCase cases[] = {
        {"499999 counts", {0, 499999}, 499999.0},
        {"500000 does not", {0, 500000}, NaN},
        {"only the short one counts", {0, 500000, 500100}, 100.0},
        {"a negative interval does not count", {1000, 500, 600}, 100.0},
        {"zero intervals count", {1000, 1000, 1100}, 50.0},
        {"mixed", {0, 499999, 999999, 1000000}, 250000.0},
        {"uneven", {0, 100, 201, 303}, 101.0},
        {"fraction", {0, 100, 201}, 100.5},
        {"single record", {7}, NaN},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        frameRate = 12345.0;
        std::vector<int64_t> stamps;
        // The one-second offset keeps every stamp above zero, so no record is refused for a
        // negative stamp.
        for (int64_t t : c.input) stamps.push_back(1000000 + t);
        ASSERT_EQ(Run(Variant::NoBins, stamps, false), 0);
        if (std::isnan(c.period)) {
            EXPECT_TRUE(std::isnan(frameRate)) << frameRate;
            // A NaN period moves no record: the output equals the input byte for byte.
            EXPECT_EQ(test::ReadFileBytes(OutputName(Variant::NoBins)), test::BuildRecordFile(fileSpec));
        } else {
            EXPECT_TRUE(SameBits(frameRate, c.period)) << frameRate;
        }
        EXPECT_TRUE(messages.messages.empty());
    }
}

TEST_F(RecordSmoothingTest, SingleRecordWithBinningKeepsItsTimestampAndHandsBackNaN) {
    // A single record gives no interval, so NaN comes back, yet the binned run is not refused and
    // writes the record unchanged.
    frameRate = 16675.0;
    ASSERT_EQ(Run(Variant::Binned, {123456}, false), 0);
    EXPECT_TRUE(std::isnan(frameRate));
    EXPECT_EQ(test::ReadFileBytes(OutputName(Variant::Binned)), test::BuildRecordFile(fileSpec));
    EXPECT_TRUE(messages.messages.empty());
}

// A refused run shows one message, writes no file (a file that had the
// output name stays as it was), opens no writing phase and leaves frameRate.
class RecordSmoothingRefusalTest : public RecordSmoothingTest {
protected:
    // texts are the parts that the one message must contain. The directory must hold only the
    // input and the stale file.
    void ExpectRefused(Variant variant, const std::vector<int64_t>& timestamps, bool overrideFrameRate,
                       double given, const std::vector<std::string>& texts) {
        Reset();
        const std::vector<uint8_t> stale = {'o', 'l', 'd'};
        test::WriteFileBytes(OutputName(variant), stale);
        frameRate = given;
        EXPECT_EQ(Run(variant, timestamps, overrideFrameRate), -1);
        EXPECT_TRUE(SameBits(frameRate, given)) << frameRate;
        ASSERT_EQ(messages.messages.size(), 1u);
        for (const std::string& text : texts)
            EXPECT_NE(messages.messages[0].find(text), std::string::npos) << messages.messages[0];
        EXPECT_EQ(test::ReadFileBytes(OutputName(variant)), stale);
        EXPECT_EQ(dir.List().size(), 2u);
        for (const auto& window : progress.windows) {
            EXPECT_NE(window.caption, WritingCaption);
            EXPECT_TRUE(window.closed);
        }
        const auto& written = variant == Variant::Binned ? smoothing.GetWrittenFiles() : noBins.GetWrittenFiles();
        EXPECT_TRUE(written.empty());
    }
};

TEST_F(RecordSmoothingRefusalTest, GivenPeriodThatIsNotAFiniteNumberAboveZero) {
    const struct {
        double period;
        const char* text;
    } periods[] = {{0.0, "0"}, {-100.0, "-100"}, {NaN, "nan"}, {Inf, "inf"}, {-Inf, "-inf"}};
    for (Variant variant : {Variant::Binned, Variant::NoBins})
        for (const auto& p : periods)
            for (const std::vector<int64_t>& stamps : {std::vector<int64_t>{1000}, std::vector<int64_t>{900, 1000}}) {
                SCOPED_TRACE(std::string(VariantName(variant)) + ", " + p.text + ", records: " +
                             std::to_string(stamps.size()));
                // The space after the value means the printed period must end there.
                ExpectRefused(variant, stamps, true, p.period, {"frame period " + std::string(p.text) + " "});
                EXPECT_TRUE(progress.windows.empty());
            }
}

TEST_F(RecordSmoothingRefusalTest, CalculatedPeriodWithBinningNeedsAGrid) {
    // No interval counts: NaN; only zero intervals: 0.
    ExpectRefused(Variant::Binned, {0, 600000}, false, 20000.0, {"frame period nan"});
    ExpectRefused(Variant::Binned, {5, 5, 5}, false, 20000.0, {"frame period 0 "});
}

struct RefusalCase {
    const char* name;
    Variant variant;
    std::vector<int64_t> input;
    double period;  // given; NaN: calculated
    std::vector<std::string> texts;
};

TEST_F(RecordSmoothingRefusalTest, TimestampBeforeZeroOrBeyond64Bits) {
    // In the first case 20 is 80 before the last, so it gets slot 1 (0). 10 would also get slot 1
    // and is pushed to 2, giving 100 - 200 = -100, so record 0 is refused. Without binning, stamps
    // a period apart are not moved, so a negative stamp is refused as it stands.
    const RefusalCase cases[] = {
        {"grid point before zero", Variant::Binned, {10, 20, 100}, 100.0, {"record 0 ", "timestamp -100,"}},
        {"negative last record, grid", Variant::Binned, {-300, -200, -100}, 100.0, {"record 2 ", "-100"}},
        {"negative stamps left as they are", Variant::NoBins, {-300, -200, -100}, 100.0, {"record 2 ", "-100"}},
        {"negative first stamp, NaN period", Variant::NoBins, {-300, 600000, 1200000}, NaN, {"record 0 ", "-300"}},
        {"moved before zero", Variant::NoBins, {10, 50}, 100.0, {"record 0 ", "timestamp -50,"}},
        {"slot quotient too large", Variant::Binned, {0, 1000000}, 1e-15, {"grid slot ", "record 0,"}},
        {"grid point too far back", Variant::Binned, {0, 100}, 1e19, {"timestamp -1e+19", "record 0,"}},
        {"moved too far back", Variant::NoBins, {0, 100}, 1e19, {"timestamp -1e+19", "record 0,"}},
        // 2^63 - 100 rounds to 2^63 in double precision.
        {"grid point rounds past the largest", Variant::Binned, {Int64Max - 50, Int64Max}, 100.0,
         {"timestamp 9223372036854775808 ", "record 0,"}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A NaN period in a case means the run calculates one. frameRate is then set to 4321 only
        // to show that it is left alone.
        const bool given = !std::isnan(c.period);
        ExpectRefused(c.variant, c.input, given, given ? c.period : 4321.0, c.texts);
    }
}

TEST_F(RecordSmoothingRefusalTest, PushedSlotsCannotOverflow) {
    // With the last record at the largest timestamp and a period of 1, the
    // records at 2048 lie 2^63 - 2048 periods back; each pushes the next one
    // slot further, and past 2048 pushes the slot would pass 2^63 - 1.
    std::vector<int64_t> stamps(2100, 2048);
    stamps.push_back(Int64Max);
    ExpectRefused(Variant::Binned, stamps, true, 1.0, {"grid slot 9223372036854775808 ", "record 52,"});
}

TEST_F(RecordSmoothingTest, LongFileWhosePeriodDoesNotDivideEvenly) {
    // 3001 records over 3000 intervals of 33366 or 33367 microseconds whose
    // sum is 100100000: every record lies at or up to 1 us after the point
    // T - k * 100100/3, so it lands k + 1 periods before the last record.
    const int32_t n = 3001;
    const int64_t last = 1100100000;
    std::vector<int64_t> stamps(n);
    // Integer division of k * 100100 + 2 by 3 rounds k * 100100 / 3 up, so stamps[0] lies exactly
    // 3000 * 100100 / 3 = 100100000 before the last.
    for (int64_t k = 0; k < n; ++k) stamps[static_cast<size_t>(n - 1 - k)] = last - (k * 100100 + 2) / 3;
    ASSERT_EQ(stamps[0], 1000000000);

    ASSERT_EQ(Run(Variant::Binned, stamps, false), 0);
    // The calculated period is the mean of the 3000 intervals, which sum to 100100000.
    const double period = 100100000.0 / 3000.0;
    EXPECT_TRUE(SameBits(frameRate, period));
    EXPECT_TRUE(SameBits(frameRate, 33366.666666666664));
    std::vector<int64_t> expected(n);
    // The last record keeps its stamp. The record k back lands in slot k + 1 and gets the last
    // stamp minus (k + 1) periods, truncated.
    for (int64_t k = 0; k < n; ++k)
        expected[static_cast<size_t>(n - 1 - k)] =
            k == 0 ? last : static_cast<int64_t>(static_cast<double>(last) - static_cast<double>(k + 1) * period);
    const std::vector<int64_t> output = test::VideoTimestampsOf(OutputName(Variant::Binned));
    EXPECT_EQ(output, expected);
    ASSERT_EQ(output.size(), static_cast<size_t>(n));
    // 1100100000 - 3001 * 33366.666... = 999966633.33, which truncates to 999966633.
    EXPECT_EQ(output[0], 999966633);
    EXPECT_EQ(output[1], 1000000000);
    EXPECT_EQ(output[1500], 1050016633);
    EXPECT_EQ(output[2998], 1099999900);
    // For k = 1: 1100100000 - 2 * 33366.666... = 1100033266.67, which truncates.
    EXPECT_EQ(output[2999], 1100033266);

    // Without binning and a period of 33367.5, every record is closer than
    // one period to its moved successor: each gap becomes 33368.
    Reset();
    frameRate = 33367.5;
    ASSERT_EQ(RunAgain(Variant::NoBins, true), 0);
    // 33367.5 exceeds every gap, so each record becomes its successor minus 33367.5, whose
    // truncation lies 33368 below the successor.
    for (int64_t k = 0; k < n; ++k) expected[static_cast<size_t>(n - 1 - k)] = last - 33368 * k;
    EXPECT_EQ(test::VideoTimestampsOf(OutputName(Variant::NoBins)), expected);
}

TEST_F(RecordSmoothingTest, PhasesShowTheirProgress) {
    frameRate = 100.0;
    ASSERT_EQ(Run(Variant::Binned, {600, 700, 800, 900, 1000}, true), 0);
    // Binned: a first window of 5 whose positions run from 2 to 5, then a writing window at 0 to
    // 4, one position per record.
    ASSERT_EQ(progress.Captions(), (std::vector<std::string>{FirstCaption, WritingCaption}));
    EXPECT_EQ(progress.windows[0].high, 5);
    EXPECT_EQ(progress.windows[0].positions, (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(progress.windows[1].positions, (std::vector<int32_t>{0, 1, 2, 3, 4}));

    Reset();
    ASSERT_EQ(RunAgain(Variant::NoBins, true), 0);
    ASSERT_EQ(progress.Captions(), (std::vector<std::string>{FirstCaption, WritingCaption}));
    // Without binning the first phase opens its window but reports no position.
    EXPECT_TRUE(progress.windows[0].positions.empty());
    EXPECT_TRUE(progress.windows[0].closed && progress.windows[1].closed);
}

TEST_F(RecordSmoothingTest, InputThatCannotBeOpenedLeavesFrameRate) {
    for (Variant variant : {Variant::Binned, Variant::NoBins}) {
        Reset();
        frameRate = 777.0;
        input = dir.File("missing.qvt");
        EXPECT_EQ(RunAgain(variant, false), -1);
        // An input that cannot be opened leaves frameRate untouched and creates no file.
        EXPECT_EQ(frameRate, 777.0);
        EXPECT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(dir.List().empty());
    }
}

struct WriteFailureCase {
    const char* name;
    fault::Operation op;
    int skip;
};

// A failed new video file: one message, -1, no file under the output name
// (an earlier one stays), no temporary file, and the period that the run used
// handed back.
TEST_F(RecordSmoothingTest, FailedVideoFileLeavesNoFile) {
    const WriteFailureCase cases[] = {
        {"create", fault::Operation::Create, 0}, {"header write", fault::Operation::Write, 0},
        {"block write", fault::Operation::Write, 1}, {"close", fault::Operation::Close, 0},
        {"rename", fault::Operation::Rename, 0},
    };
    const std::vector<uint8_t> stale = {'o', 'l', 'd'};
    for (Variant variant : {Variant::Binned, Variant::NoBins})
        for (const WriteFailureCase& c : cases) {
            SCOPED_TRACE(std::string(VariantName(variant)) + ", " + c.name);
            Reset();
            test::WriteFileBytes(OutputName(variant), stale);
            frameRate = 1.0;
            {
                // "run_Smoothed" begins both output names, so the same fault fits either variant.
                fault::Scoped failure(c.op, ENOSPC, "run_Smoothed", c.skip);
                EXPECT_EQ(Run(variant, {700, 800, 1000}, false), -1);
            }
            // The calculated period of 700, 800, 1000, the mean of 100 and 200, is handed back
            // although writing failed.
            EXPECT_EQ(frameRate, 150.0);
            ASSERT_EQ(messages.messages.size(), 1u);
            // The exact text is checked only for the failed block write, which reports from
            // WriteNewVideoFile().
            if (c.skip == 1) {
                EXPECT_EQ(messages.messages[0], std::string("Error Writing File in WriteNewVideoFile() in the ") +
                                                    (variant == Variant::Binned ? "RecordSmoothing"
                                                                                : "RecordSmoothingNoBins") +
                                                    " class, Error = " + std::to_string(ENOSPC) + " (" +
                                                    OutputName(variant) + ": No space left on device)");
            }
            EXPECT_EQ(test::ReadFileBytes(OutputName(variant)), stale);
            // Only the input and the stale file are present, so no temporary file remains.
            EXPECT_EQ(dir.List().size(), 2u);
            EXPECT_EQ(test::ReadFileBytes(input), test::BuildRecordFile(fileSpec));
        }
}

TEST_F(RecordSmoothingTest, SecondRunOfTheSameObject) {
    frameRate = 100.0;
    ASSERT_EQ(Run(Variant::Binned, {700, 795, 805, 900, 1000}, true), 0);
    // Traced: intervals of 10 give a period of 10. 130 stays, 120 gets slot 2 (110), 110 gets slot
    // 3 (100) and 100 gets slot 4 (90).
    ASSERT_EQ(Run(Variant::Binned, {100, 110, 120, 130}, false), 0);
    EXPECT_EQ(frameRate, 10.0);
    EXPECT_EQ(test::VideoTimestampsOf(OutputName(Variant::Binned)), (std::vector<int64_t>{90, 100, 110, 130}));
    EXPECT_EQ(smoothing.GetNewVideoFileName(), OutputName(Variant::Binned));
    // The written list holds one name, not one per run.
    EXPECT_EQ(smoothing.GetWrittenFiles(), std::vector<std::string>{OutputName(Variant::Binned)});
}

} // namespace
} // namespace orvandel

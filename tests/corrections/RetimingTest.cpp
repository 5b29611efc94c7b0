// Retiming, checked against the truth: recordings written by sample from a
// known frame clock (drops, bursts, drift, pauses, crowded records, files of
// one to three records), corrected as process --retime corrects them
// (duplicates, fields, order, then retiming), must end up with every leading
// record within the jitter of its true time and a mean error of at most a
// tenth of it, crowded records at their offsets, and timestamps that
// strictly increase. Then hand-made timestamps for the edges, and the
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/SampleGenerator.h"
#include "corrections/DuplicateRemoval.h"
#include "corrections/ProcessFieldsCorrection.h"
#include "corrections/RecordOrderCorrection.h"
#include "corrections/Retiming.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

constexpr uint64_t Int64Max = std::numeric_limits<uint64_t>::max() >> 1;

// The properties every retimed list has, whatever it came from: strictly
// increasing timestamps, and crowded records (at most half a period after
// the record before, or at or before it) at their offset to the record
// before (1 when they were at or before it), `result.crowded` of them. The
// largest and mean shift are those of the two lists.
void ExpectRetimedShape(const std::vector<uint64_t>& old, const std::vector<uint64_t>& now, double period,
                        const RetimingResult& result) {
    ASSERT_EQ(now.size(), old.size());
    int64_t crowded = 0;
    uint64_t largest = 0;
    double sum = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        ASSERT_LE(now[i], Int64Max) << i;
        const auto change = static_cast<int64_t>(now[i] - old[i]);
        const uint64_t size = change < 0 ? 0 - static_cast<uint64_t>(change) : static_cast<uint64_t>(change);
        largest = std::max(largest, size);
        sum += static_cast<double>(size);
        if (i == 0) continue;
        ASSERT_GT(now[i], now[i - 1]) << "record " << i;
        const auto interval = static_cast<int64_t>(old[i] - old[i - 1]);
        if (interval <= 0 || static_cast<double>(interval) < period / 2) {
            ++crowded;
            ASSERT_EQ(static_cast<int64_t>(now[i] - now[i - 1]), std::max<int64_t>(interval, 1)) << "record " << i;
        }
    }
    EXPECT_EQ(result.crowded, crowded);
    EXPECT_EQ(result.shift.largest, largest);
    if (!now.empty()) {
        EXPECT_NEAR(result.shift.mean, sum / static_cast<double>(now.size()), 1e-6 * static_cast<double>(1 + largest));
    }
}

// The period retiming starts from, worked out the slow way: the median of
// the positive intervals under 0.5 s with each microsecond of them counted
// once, then the lower median of those from half to one and a half times
// it; 0 when there is none.
double StartPeriod(const std::vector<uint64_t>& timestamps) {
    std::vector<int64_t> intervals;
    int64_t covered = 0;
    for (size_t i = 1; i < timestamps.size(); ++i) {
        const auto d = static_cast<int64_t>(timestamps[i] - timestamps[i - 1]);
        if (d > 0 && d < LongInterval) {
            intervals.push_back(d);
            covered += d;
        }
    }
    if (intervals.empty()) return 0;
    std::sort(intervals.begin(), intervals.end());
    int64_t median = 0;
    for (int64_t d : intervals) {
        covered -= 2 * d;
        median = d;
        if (covered <= 0) break;  // half of the time reached, rounding up
    }
    std::vector<int64_t> near;
    for (int64_t d : intervals)
        if (2 * d >= median && 2 * d <= 3 * median) near.push_back(d);
    return static_cast<double>(near[(near.size() - 1) / 2]);
}

// Sample options with no faults planted: `records` frames `period` apart.
cli::SampleOptions Clock(int32_t records, int64_t period) {
    cli::SampleOptions options;
    options.records = records;
    options.framePeriod = period;
    options.duplicates = 0;
    options.swappedFields = 0;
    options.outOfOrder = 0;
    return options;
}

struct ClockCase {
    const char* name;
    cli::SampleOptions options;
    bool periodGiven = false;  // start from the clock's nominal period
    // Errors of the leading records allowed, in jitters: the largest and the mean.
    double largestError = 1.0;
    double meanError = 0.1;
    bool keeps = false;  // every timestamp stays as it was
};

ClockCase With(const char* name, cli::SampleOptions options, void (*tune)(cli::SampleOptions&),
               bool periodGiven = false) {
    tune(options);
    return {name, options, periodGiven};
}

const ClockCase clockCases[] = {
    {"Steady33ms", Clock(20000, 33333)},
    With("Dropped20ms", Clock(20000, 20000), [](cli::SampleOptions& o) {
        o.dropped = 0.01;
        o.seed = 11;
    }),
    With("Bursts16ms", Clock(20000, 16683), [](cli::SampleOptions& o) {
        o.dropped = 0.005;
        o.bursts = 0.003;
        o.seed = 2;
    }),
    With("Bursts33msSplitRuns", Clock(20000, 33333), [](cli::SampleOptions& o) {
        o.bursts = 0.004;
        o.seed = 3;
    }),
    With("Drift80ppm33ms", Clock(40000, 33333), [](cli::SampleOptions& o) {
        o.driftPpm = 80;
        o.seed = 4;
    }),
    With("Drift80ppm16msNoHeader", Clock(40000, 16683), [](cli::SampleOptions& o) {
        o.driftPpm = 80;
        o.dropped = 0.002;
        o.withHeader = false;
        o.seed = 5;
    }),
    With("Pauses20ms", Clock(20000, 20000), [](cli::SampleOptions& o) {
        o.pauses = 5;
        o.driftPpm = 40;
        o.seed = 6;
    }),
    // Duplicates are removed, late fields stamped 1 us after their frame and
    // swapped frames restamped before retiming: the fields and the restamped
    // frames are crowded.
    With("Crowded33ms", Clock(20000, 33333), [](cli::SampleOptions& o) {
        o.duplicates = 0.01;
        o.swappedFields = 0.01;
        o.outOfOrder = 0.01;
        o.dropped = 0.005;
        o.seed = 7;
    }),
    With("Everything16ms", Clock(20000, 16683), [](cli::SampleOptions& o) {
        o.duplicates = 0.01;
        o.outOfOrder = 0.01;
        o.dropped = 0.005;
        o.bursts = 0.002;
        o.driftPpm = 80;
        o.pauses = 3;
        o.seed = 8;
    }),
    With("LargeJitter20ms", Clock(20000, 20000), [](cli::SampleOptions& o) {
        o.jitter = 2500;
        o.dropped = 0.01;
        o.seed = 9;
    }),
    With(
        "GivenPeriodDrift33ms", Clock(20000, 33333),
        [](cli::SampleOptions& o) {
            o.driftPpm = 80;
            o.dropped = 0.01;
            o.seed = 10;
        },
        true),
    // Too short for the mean to average out; a line through three points
    // can miss an end one by 4/3 of the jitter.
    {"OneRecord", Clock(1, 33333), false, 1.0, 1.0, true},
    {"TwoRecords", Clock(2, 33333), false, 1.0, 1.0, true},
    {"ThreeRecords", Clock(3, 20000), false, 4.0 / 3.0, 1.0},
    // Every interval 0.5 s or more: runs of one record each.
    {"NoIntervalUnderHalfASecond", Clock(50, 600000), false, 1.0, 1.0, true},
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class RetimingClock : public ::testing::TestWithParam<ClockCase> {
protected:
    test::TempDir dir;
    RecordingMessageSink messages;
    ScopedMessageSink messageScope{messages};
};

TEST_P(RetimingClock, EveryLeadingRecordWithinTheJitterOfItsTrueTime) {
    const ClockCase& c = GetParam();
    const std::string path = dir.File("clock.qvt");
    cli::SampleSummary summary;
    std::string failed;
    std::vector<cli::SampleRecord> written;
    ASSERT_EQ(cli::WriteSample(path, c.options, summary, failed, &written), 0) << failed;

    Recording recording(path);
    DuplicateRemoval duplicates;
    duplicates.SetParameters({10000, 120});
    ProcessFieldsCorrection fields;
    RecordOrderCorrection order;
    for (CorrectionStep* step : std::initializer_list<CorrectionStep*>{&duplicates, &fields, &order})
        ASSERT_EQ(DecideStep(*step, recording, path), 0);
    std::vector<uint64_t>& timestamps = recording.Sequence().timestamps;
    const std::vector<uint64_t> old = timestamps;

    RetimingResult result;
    const double period = static_cast<double>(c.options.framePeriod);
    ASSERT_EQ(RetimeTimestamps(timestamps, c.periodGiven ? std::optional<double>(period) : std::nullopt, result,
                               nullptr),
              0);
    EXPECT_TRUE(messages.messages.empty());
    ExpectRetimedShape(old, timestamps, period, result);
    if (c.keeps) {
        EXPECT_TRUE(timestamps == old);
    }

    // The leading records against the truth; the frames missing between
    // leading records of a run, and the clock's mean period over the runs.
    // Where three leading records of a run are a frame apart each, the two
    // intervals are one period each: they differ by no more than the
    // rounding (the windows join without a step).
    const std::vector<uint32_t>& records = recording.Sequence().records;
    const auto jitter = static_cast<double>(c.options.jitter);
    double largest = 0, sum = 0;
    int64_t leading = 0, dropped = 0, runs = 0;
    int64_t trueSpan = 0, frames = 0;
    size_t lastLead = 0, runFirst = 0;
    int64_t lastInterval = -1;  // between the last two leading records when a frame apart
    for (size_t i = 0; i < timestamps.size(); ++i) {
        const cli::SampleRecord& truth = written[records[i]];
        const auto interval = i == 0 ? LongInterval : static_cast<int64_t>(old[i] - old[i - 1]);
        if (interval < LongInterval && (interval <= 0 || static_cast<double>(interval) < period / 2)) continue;
        const double error = std::fabs(static_cast<double>(static_cast<int64_t>(timestamps[i]) - truth.trueTimestamp));
        largest = std::max(largest, error);
        sum += error;
        ++leading;
        if (interval >= LongInterval) {
            if (i > 0) {
                trueSpan += written[records[lastLead]].trueTimestamp - written[records[runFirst]].trueTimestamp;
                frames += static_cast<int64_t>(written[records[lastLead]].frame - written[records[runFirst]].frame);
            }
            runFirst = i;
            ++runs;
            lastInterval = -1;
        } else {
            const auto missed = static_cast<int64_t>(truth.frame - written[records[lastLead]].frame) - 1;
            dropped += missed;
            const auto newInterval = static_cast<int64_t>(timestamps[i] - timestamps[lastLead]);
            if (missed == 0 && lastInterval >= 0) {
                ASSERT_LE(std::abs(newInterval - lastInterval), 2) << "record " << i;
            }
            lastInterval = missed == 0 ? newInterval : -1;
        }
        lastLead = i;
    }
    trueSpan += written[records[lastLead]].trueTimestamp - written[records[runFirst]].trueTimestamp;
    frames += static_cast<int64_t>(written[records[lastLead]].frame - written[records[runFirst]].frame);
    const double mean = sum / static_cast<double>(leading);
    std::printf("[ figures  ] %-28s %6lld leading, %5lld crowded, %4lld runs: largest error %.3f, mean %.4f of "
                "the jitter\n",
                c.name, static_cast<long long>(leading), static_cast<long long>(result.crowded),
                static_cast<long long>(runs), largest / jitter, mean / jitter);
    EXPECT_LE(largest, c.largestError * jitter);
    EXPECT_LE(mean, c.meanError * jitter);
    EXPECT_EQ(result.runs, runs);
    EXPECT_EQ(result.droppedFrames, dropped);
    if (frames > 0) {
        // Within what an error of a jitter at each end of each run allows.
        EXPECT_NEAR(result.framePeriod, static_cast<double>(trueSpan) / static_cast<double>(frames),
                    2 * c.largestError * jitter * static_cast<double>(runs) / static_cast<double>(frames));
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, RetimingClock, ::testing::ValuesIn(clockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Timestamps no frame clock made, or at the edges of the rule.
struct EdgeCase {
    const char* name;
    std::vector<uint64_t> timestamps;
    std::optional<double> periodGiven;
    int64_t runs;
    int64_t crowded;
    std::vector<uint64_t> expected;  // when exact values are known
};

const EdgeCase edgeCases[] = {
    {"Empty", {}, std::nullopt, 0, 0, {}},
    {"OneRecordKeepsItsTimestamp", {123456789}, std::nullopt, 1, 0, {123456789}},
    {"TwoRecordsKeepTheirTimestamps", {1000000, 1033400}, std::nullopt, 1, 0, {1000000, 1033400}},
    // Intervals of 0.5 s or more only: runs of one, kept.
    {"NoIntervalUnderHalfASecond", {1000000, 1500000, 9000000, 9500001}, std::nullopt, 4, 0,
     {1000000, 1500000, 9000000, 9500001}},
    // Zero and backward intervals (order correction did not run): one after
    // the record before; then the clock goes on.
    {"AtOrBeforeTheRecordBefore", {1000000, 1033333, 1033333, 1020000, 1066666, 1100000}, std::nullopt, 1, 2, {}},
    // Only zero or backward intervals under 0.5 s: no period, nothing to fit.
    {"NoPositiveInterval", {5000000, 5000000, 4000000, 9000000}, std::nullopt, 2, 2,
     {5000000, 5000001, 5000002, 9000000}},
    // Every frame with a record crowded 1 us behind it: the period is still
    // found, from the time the intervals cover.
    {"HalfTheRecordsCrowded", {1000000, 1000001, 1033333, 1033334, 1066666, 1066667, 1100000, 1100001}, std::nullopt,
     1, 4, {1000000, 1000001, 1033333, 1033334, 1066666, 1066667, 1100000, 1100001}},
    // A record less than half a period after the one before keeps its offset,
    // also a chain of them.
    {"CrowdedChain", {1000000, 1000001, 1015000, 1030000, 1033333, 1066666, 1100000}, 33333.0, 1, 4, {}},
    // A given period that is a third of the true one: frames every third.
    {"GivenPeriodTooShort", {0, 33333, 66666, 100000, 133333}, 11111.0, 1, 0, {}},
    // The last timestamp there is: a single run keeps it.
    {"LargestTimestamp", {Int64Max - 100000, Int64Max}, std::nullopt, 1, 0, {Int64Max - 100000, Int64Max}},
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class RetimingEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RetimingEdge, KeepsTheShape) {
    const EdgeCase& c = GetParam();
    RecordingMessageSink messages;
    ScopedMessageSink messageScope(messages);
    test::RecordingProgressSink progress;
    ScopedProgressSink progressScope(progress);
    std::vector<uint64_t> timestamps = c.timestamps;
    RetimingResult result;
    {
        ProgressPhase phase("Retiming", static_cast<int32_t>(timestamps.size()));
        ASSERT_EQ(RetimeTimestamps(timestamps, c.periodGiven, result, &phase), 0);
    }
    EXPECT_TRUE(messages.messages.empty());
    const double period = c.periodGiven ? *c.periodGiven : 33333.0;
    ExpectRetimedShape(c.timestamps, timestamps, period, result);
    EXPECT_EQ(result.runs, c.runs);
    EXPECT_EQ(result.crowded, c.crowded);
    if (!c.expected.empty() || c.timestamps.empty()) {
        EXPECT_EQ(timestamps, c.expected);
    }
    ASSERT_EQ(progress.windows.size(), 1u);
    if (!timestamps.empty()) {
        ASSERT_FALSE(progress.windows[0].positions.empty());
        EXPECT_EQ(progress.windows[0].positions.back(), static_cast<int32_t>(timestamps.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Timestamps, RetimingEdge, ::testing::ValuesIn(edgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same timestamps always give the same result, whichever way the period
// came: found, or given as the one found.
TEST(Retiming, AGivenPeriodEqualToTheFoundOneGivesTheSameTimestamps) {
    cli::SampleOptions options = Clock(5000, 20000);
    options.dropped = 0.02;
    options.driftPpm = 50;
    test::TempDir dir;
    std::vector<cli::SampleRecord> written;
    cli::SampleSummary summary;
    std::string failed;
    ASSERT_EQ(cli::WriteSample(dir.File("s.qvt"), options, summary, failed, &written), 0);
    std::vector<uint64_t> found;
    for (const cli::SampleRecord& record : written) found.push_back(static_cast<uint64_t>(record.timestamp));
    std::vector<uint64_t> given = found;
    RetimingResult foundResult, givenResult;
    ASSERT_EQ(RetimeTimestamps(found, std::nullopt, foundResult, nullptr), 0);
    ASSERT_EQ(RetimeTimestamps(given, StartPeriod(given), givenResult, nullptr), 0);
    EXPECT_EQ(found, given);
    EXPECT_EQ(foundResult.framePeriod, givenResult.framePeriod);
}

// Lists of every kind of interval (backward, zero, crowded, frames, missed
// frames, gaps, jumps far out), long enough to span several windows: the
// shape holds, or the list is refused with one message.
TEST(Retiming, RandomListsKeepTheShape) {
    uint64_t state = 12345;
    auto next = [&state] {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    };
    int refused = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int64_t period = 1 + static_cast<int64_t>(next() % 60000);
        const size_t count = next() % (round % 4 == 0 ? 12000 : 200);
        std::vector<uint64_t> timestamps;
        uint64_t t = next() % (uint64_t{1} << (round % 3 == 0 ? 63 : 40));
        for (size_t i = 0; i < count; ++i) {
            const uint64_t kind = next() % 100;
            const auto jitter = static_cast<int64_t>(next() % (static_cast<uint64_t>(period) / 4 + 1));
            if (kind < 3) t -= next() % 100000;                                       // backward
            else if (kind < 5) t += 0;                                                // zero
            else if (kind < 10) t += next() % static_cast<uint64_t>(period / 2 + 1);  // crowded
            else if (kind < 90) t += static_cast<uint64_t>(period + jitter);
            else if (kind < 98) t += static_cast<uint64_t>((2 + next() % 30) * period + jitter);
            else if (kind < 99) t += 500000 + next() % 5000000;  // a gap
            else t += next() >> (round % 5 == 0 ? 1 : 20);        // far out
            timestamps.push_back(t);
        }
        RecordingMessageSink messages;
        ScopedMessageSink messageScope(messages);
        std::vector<uint64_t> now = timestamps;
        RetimingResult result;
        if (RetimeTimestamps(now, std::nullopt, result, nullptr) != 0) {
            EXPECT_EQ(messages.messages.size(), 1u);
            ++refused;
            continue;
        }
        EXPECT_TRUE(messages.messages.empty());
        ExpectRetimedShape(timestamps, now, StartPeriod(timestamps), result);
    }
    EXPECT_LT(refused, 30);
}

// Refusals: one message, status -1.
struct RefusalCase {
    const char* name;
    std::vector<uint64_t> timestamps;
    std::optional<double> periodGiven;
    const char* message;  // part of it
};

const RefusalCase refusalCases[] = {
    {"PeriodNotANumber", {0, 33333}, std::numeric_limits<double>::quiet_NaN(), "frame period nan"},
    {"PeriodInfinite", {0, 33333}, std::numeric_limits<double>::infinity(), "frame period inf"},
    {"PeriodZero", {0, 33333}, 0.0, "frame period 0 "},
    {"PeriodBelowOne", {0, 33333}, 0.5, "frame period 0.5 "},
    {"PeriodHalfASecond", {0, 33333}, 500000.0, "frame period 5e+05 "},
    {"PeriodRefusedEvenWithNoRecords", {}, -1.0, "frame period -1 "},
    // Read as signed, a timestamp from 2^63 on lies before time zero.
    {"SingleRecordBeyond63Bits", {Int64Max + 1}, std::nullopt, "record 0 a timestamp outside"},
    {"CrowdedPastTheLargest", {Int64Max - 5, Int64Max, Int64Max}, std::nullopt, "record 2 a timestamp outside"},
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RetimingRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RetimingRefusal, IsOneMessage) {
    const RefusalCase& c = GetParam();
    RecordingMessageSink messages;
    ScopedMessageSink messageScope(messages);
    std::vector<uint64_t> timestamps = c.timestamps;
    RetimingResult result;
    EXPECT_EQ(RetimeTimestamps(timestamps, c.periodGiven, result, nullptr), -1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].find(c.message), std::string::npos) << messages.messages[0];
    EXPECT_NE(messages.messages[0].find("The file was not retimed."), std::string::npos);
    if (c.periodGiven) {
        EXPECT_EQ(CheckRetimingPeriod(*c.periodGiven), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RetimingRefusal, ::testing::ValuesIn(refusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvandel

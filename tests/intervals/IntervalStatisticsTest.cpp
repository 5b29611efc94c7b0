// The statistics of a file's intervals: the summary the plots draw, what
// `info` shows, the gaps `info --check` shows, durations, and the histogram.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "intervals/IntervalStatistics.h"

namespace orvandel {
namespace {

constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
// Twice Big is 1.2e19, more than Max64 (about 9.22e18) but still an unsigned 64-bit value, so the
// test can wrap it into an int64 timestamp and build two intervals whose sum overflows.
constexpr int64_t Big = 6000000000000000000;

// Counts, extremes and the histogram bins at their edges.
TEST(IntervalSummary, CountsExtremesAndHistogram) {
    // Intervals: 0, 1000, -100, 1100, 600000, 3999, 4000, 50, 24, 3974.
    const std::vector<int64_t> timestamps = {0,      0,      1000,   900,    2000,   602000,
                                             605999, 609999, 610049, 610073, 614047};
    // Eleven timestamps give ten intervals. A record number is the index of the later timestamp of
    // its interval, so 600000 (602000 - 2000) is record 5 and -100 (900 - 1000) is record 3. Only
    // the 600000 interval counts as a gap here.
    const IntervalSummary s = SummarizeIntervals(timestamps);
    EXPECT_EQ(s.records, 11);
    EXPECT_EQ(s.firstTime, 0);
    EXPECT_EQ(s.lastTime, 614047);
    EXPECT_EQ(s.earliestTime, 0);
    EXPECT_EQ(s.latestTime, 614047);
    EXPECT_EQ(s.largest, 600000);
    EXPECT_EQ(s.largestRecord, 5);
    EXPECT_EQ(s.smallest, -100);
    EXPECT_EQ(s.smallestRecord, 3);
    EXPECT_EQ(s.negative, 1);
    EXPECT_EQ(s.zero, 1);
    EXPECT_EQ(s.gaps, 1);

    // A period of 1000 us: bins of 50 us centred on 0, 50, ... 4000 us,
    // the first from 0 and the last up to 4000.
    const IntervalHistogram h = HistogramOfIntervals(timestamps, 1000.0);
    // Bins are 50 us wide and centred on 0, 50, ... 4000, which makes 81 of them. Bin k takes [50k
    // - 25, 50k + 25), cut to [0, 4000), so 24 falls in bin 0, 3974 in bin 79 (3925 to 3975) and
    // 3999 in bin 80.
    std::vector<int64_t> expected(81, 0);
    expected[0] = 2;   // 0 and 24
    expected[1] = 1;   // 50
    expected[20] = 1;  // 1000: one period, mid-bin
    expected[22] = 1;  // 1100
    expected[79] = 1;  // 3974
    expected[80] = 1;  // 3999
    EXPECT_EQ(h.bins, expected);
    // 4000 lies on the upper edge, which belongs to no bin.
    EXPECT_EQ(h.outside, 3);  // -100, 600000 and 4000

    // A NaN period gives no bins, and all ten intervals count as outside.
    const IntervalHistogram none = HistogramOfIntervals(timestamps, std::nan(""));
    EXPECT_TRUE(none.bins.empty());
    EXPECT_EQ(none.outside, 10);
}

// Each row gives min, median, mean, max, and the negative, zero and long counts; 500000 counts as
// long and 499999 does not.
TEST(IntervalStatistics, AsInfoShowsThem) {
    const struct {
        const char* name;
        std::vector<int64_t> timestamps;
        IntervalStatistics expected;
    } cases[] = {
        {"one interval", {5, 105}, {100, 100, 100.0, 100, 0, 0, 0}},
        // Intervals 10, -5, 0, 500000, 20: sorted -5, 0, 10, 20, 500000.
        {"every kind", {0, 10, 5, 5, 500005, 500025}, {-5, 10, 100005.0, 500000, 1, 1, 1}},
        // Intervals 4, 1, 3, 2: the lower of the two middle values.
        {"even count: the lower middle", {0, 4, 5, 8, 10}, {1, 2, 2.5, 4, 0, 0, 0}},
        {"just under half a second is not long", {0, 499999}, {499999, 499999, 499999.0, 499999, 0, 0, 0}},
        // Intervals Max64 and 0 - Max64, which wraps to Min64 + 1.
        {"intervals wrap around 64 bits", {0, Max64, 0}, {Min64 + 1, Min64 + 1, 0.0, Max64, 1, 0, 1}},
        // Two intervals of 6e18 (the last timestamp wraps): their sum does
        // not fit 64 bits.
        {"a sum beyond 64 bits",
         {0, Big, static_cast<int64_t>(2 * static_cast<uint64_t>(Big))},
         {Big, Big, static_cast<double>(Big), Big, 0, 0, 2}},
    };
    // The mean is compared within a few ulps. In the wrap row it is (Max64 + Min64 + 1) / 2 = 0.
    // In the last row it is Big, although an int64 sum of the two intervals, 1.2e19, would
    // overflow.
    for (const auto& c : cases) {
        const IntervalStatistics s = ComputeIntervals(c.timestamps);
        EXPECT_EQ(s.min, c.expected.min) << c.name;
        EXPECT_EQ(s.median, c.expected.median) << c.name;
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean) << c.name;
        EXPECT_EQ(s.max, c.expected.max) << c.name;
        EXPECT_EQ(s.negative, c.expected.negative) << c.name;
        EXPECT_EQ(s.zero, c.expected.zero) << c.name;
        EXPECT_EQ(s.longCount, c.expected.longCount) << c.name;
    }
}

// Timestamps are unsigned here. An interval of n periods, rounded half up, misses n - 1 frames
// once it reaches 1.5 periods: 149 rounds to 1 and misses none, and 250 rounds to 3 and misses 2.
TEST(GapFacts, DroppedFramesLongestGapAndBackwardJump) {
    const auto u = [](int64_t value) { return static_cast<uint64_t>(value); };
    const double NoPeriod = std::nan("");
    const struct {
        const char* name;
        std::vector<uint64_t> timestamps;
        double period;
        GapFacts expected;
    } cases[] = {
        {"no record", {}, 100.0, {}},
        {"one record: no interval", {7}, 100.0, {0, 0, true, std::nullopt, 0, std::nullopt, 0, 7, 7}},
        // Intervals 100, 149 (under 1.5 periods), 150 (1 frame left out),
        // 249 (1), 250 (rounds to 3 periods: 2 frames).
        {"dropped frames from 1.5 periods on",
         {0, 100, 249, 399, 648, 898},
         100.0,
         {3, 4, true, 250, 5, std::nullopt, 0, 0, 898}},
        {"without a period only the extremes",
         {0, 100, 249, 399},
         NoPeriod,
         {0, 0, false, 150, 3, std::nullopt, 0, 0, 399}},
        {"a period of 0 is no period", {0, 300}, 0.0, {0, 0, false, 300, 1, std::nullopt, 0, 0, 300}},
        // Intervals 100, -50, 200, -80, 200, -80: the first of equal extremes.
        {"backward jumps: the largest, first of equals",
         {1000, 1100, 1050, 1250, 1170, 1370, 1290},
         100.0,
         {2, 2, true, 200, 3, 80, 4, 1000, 1290}},
        // Intervals Max64, Min64 + 1 and Min64: the last two are as large
        // as a size can be, and the first of them stands.
        {"the most negative interval",
         {u(0), u(Max64), u(0), u(Min64)},
         NoPeriod,
         {0, 0, false, Max64, 1, Max64, 2, 0, Min64}},
    };
    // In the last row the interval Min64 has a size of 2^63, one more than int64 holds, yet the
    // largest jump expected is Max64 at record 2, the first of the two. With no record, every
    // field keeps its default.
    for (const auto& c : cases) {
        const GapFacts g = FindGaps(c.timestamps, c.period);
        EXPECT_EQ(g.droppedGaps, c.expected.droppedGaps) << c.name;
        EXPECT_EQ(g.framesMissing, c.expected.framesMissing) << c.name;
        EXPECT_EQ(g.periodKnown, c.expected.periodKnown) << c.name;
        EXPECT_EQ(g.longestGap, c.expected.longestGap) << c.name;
        EXPECT_EQ(g.longestGapRecord, c.expected.longestGapRecord) << c.name;
        EXPECT_EQ(g.largestBackwardJump, c.expected.largestBackwardJump) << c.name;
        EXPECT_EQ(g.largestBackwardJumpRecord, c.expected.largestBackwardJumpRecord) << c.name;
        EXPECT_EQ(g.first, c.expected.first) << c.name;
        EXPECT_EQ(g.last, c.expected.last) << c.name;
    }
}

// A change is after minus before, taken over the shorter list. In the wrap row Min64 - Max64 wraps
// to 1, and the mean (1 + Big) / 2 equals Big / 2 as a double, whose step near 3e18 is 512.
TEST(ChangeSummary, OfRecordsKeptOneForOne) {
    const struct {
        const char* name;
        std::vector<int64_t> before, after;
        ChangeSummary expected;
    } cases[] = {
        {"changes 10, -10 and 0", {0, 100, 200}, {10, 90, 200}, {3, -10, 10, 0.0}},
        {"all moved earlier", {100, 200}, {67, 167}, {2, -33, -33, -33.0}},
        {"only the records both have", {0, 100, 200}, {5, 105}, {2, 5, 5, 5.0}},
        {"changes wrap around 64 bits", {Max64, 0}, {Min64, Big}, {2, 1, Big, static_cast<double>(Big) / 2}},
        {"no record", {}, {}, {0, 0, 0, 0.0}},
    };
    for (const auto& c : cases) {
        const ChangeSummary s = SummarizeChanges(c.before, c.after);
        EXPECT_EQ(s.records, c.expected.records) << c.name;
        EXPECT_EQ(s.smallest, c.expected.smallest) << c.name;
        EXPECT_EQ(s.largest, c.expected.largest) << c.name;
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean) << c.name;
    }
}

// Hours are not capped at 24, and the fraction is cut rather than rounded. Min64 us, whose size
// does not fit int64, is 9223372036854.775808 s: 2562047788 hours make 9223372036800 s, which
// leaves 0 minutes and 54.775808 s.
TEST(FormatDuration, HoursMinutesSecondsAndAFraction) {
    const struct {
        int64_t microseconds;
        int fractionDigits;
        const char* expected;
    } cases[] = {
        {0, 6, "0:00:00.000000"},
        {32587250000, 6, "9:03:07.250000"},
        {-1, 6, "-0:00:00.000001"},
        {3600000000, 0, "1:00:00"},
        {3661999999, 0, "1:01:01"},  // cut off, not rounded
        {3661999999, 3, "1:01:01.999"},
        {-5500000, 1, "-0:00:05.5"},
        {360000000000, 0, "100:00:00"},
        {Min64, 6, "-2562047788:00:54.775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.microseconds, c.fractionDigits), c.expected)
            << c.microseconds << " with " << c.fractionDigits;
}

} // namespace
} // namespace orvandel

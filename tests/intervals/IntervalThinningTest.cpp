// Thinning a file's intervals, and the changes of one file's timestamps
// against another's, to what a picture's pixel columns can show.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

#include "intervals/IntervalThinning.h"

namespace orvandel {

// For GoogleTest's report of a difference.
void PrintTo(const IntervalPoint& point, std::ostream* out) {
    *out << "(" << point.time << ", " << point.interval << ")";
}
// A band gives the time and value of a column's smallest entry, then those of its largest, so the
// low time may come after the high time.
void PrintTo(const ColumnBand& band, std::ostream* out) {
    *out << "(" << band.lowTime << ", " << band.low << " .. " << band.highTime << ", " << band.high << ")";
}

namespace {

using Points = std::vector<IntervalPoint>;
constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();

using Bands = std::vector<ColumnBand>;

// A band of one value.
ColumnBand At(int64_t time, int64_t value) { return {time, value, time, value}; }

// The shown span is split into equal columns, and each interval goes to the column of its later
// timestamp. Bands cover positive intervals only: every negative one is kept, and zeros are kept
// once per column. Points come column by column in time order, and in record order within a
// column, which is why 20 at time 30 leads in the back-in-time row.
TEST(ThinIntervals, KeepsEachColumnsExtremesAndTheMarks) {
    const struct {
        const char* name;
        std::vector<int64_t> timestamps;
        TimeColumns columns;
        Points positive, negative, zero;
        Bands bands;
    } cases[] = {
        {"fewer intervals than columns: all kept",
         {0, 100, 300, 600, 1000},
         {0, 1000, 10},
         {{100, 100}, {300, 200}, {600, 300}, {1000, 400}},
         {},
         {},
         {At(100, 100), At(300, 200), At(600, 300), At(1000, 400)}},
        {"one column: its smallest and largest, in record order",
         {0, 5, 20, 21, 40, 41},
         {0, 41, 1},
         {{21, 1}, {40, 19}},
         {},
         {},
         {{21, 1, 40, 19}}},
        {"the largest before the smallest", {0, 50, 51, 60}, {0, 60, 1}, {{50, 50}, {51, 1}}, {}, {}, {{51, 1, 50, 50}}},
        {"every backward jump kept, none an extreme",
         {0, 100, 90, 80, 200, 150, 300},
         {0, 300, 1},
         {{100, 100}, {300, 150}},
         {{90, -10}, {80, -10}, {150, -50}},
         {},
         {{100, 100, 300, 150}}},
        {"the first zero interval of each column",
         {0, 10, 10, 10, 60, 60, 100},
         {0, 100, 2},
         {{10, 10}, {60, 50}, {100, 40}},
         {},
         {{10, 0}, {60, 0}},
         {At(10, 10), {100, 40, 60, 50}}},
        {"equal intervals: the first record stands for them",
         {0, 10, 20, 30},
         {0, 30, 1},
         {{10, 10}},
         {},
         {},
         {At(10, 10)}},
        {"a record back in time goes to its own column",
         {0, 60, 100, 10, 30},
         {0, 100, 2},
         {{30, 20}, {60, 60}, {100, 40}},
         {{10, -90}},
         {},
         {At(30, 20), {100, 40, 60, 60}}},
        {"all records at one time", {5, 5, 5}, {5, 5, 3}, {}, {}, {{5, 0}}, {}},
        {"one record", {7}, {7, 7, 3}, {}, {}, {}, {}},
        {"intervals wrap around 64 bits",
         {Min64, 0, Max64},
         {Min64, Max64, 4},
         {{Max64, Max64}},
         {{0, Min64}},
         {},
         {At(Max64, Max64)}},
        // Intervals 100 at 100, -50 at 50, 250 at 300, 300 at 600, 0 at
        // 600, 400 at 1000 and 500 at 1500; 250 to 700 shown.
        {"only the times shown count; the nearest outside lead the bands to the edges",
         {0, 100, 50, 300, 600, 600, 1000, 1500},
         {250, 700, 2},
         {{300, 250}, {600, 300}},
         {},
         {{600, 0}},
         {At(100, 100), At(300, 250), At(600, 300), At(1000, 400)}},
    };
    // Each list is compared whole, so order matters as well as content.
    for (const auto& c : cases) {
        const ThinnedIntervals thinned = ThinIntervals(c.timestamps, c.columns);
        EXPECT_EQ(thinned.positive, c.positive) << c.name;
        EXPECT_EQ(thinned.negative, c.negative) << c.name;
        EXPECT_EQ(thinned.zero, c.zero) << c.name;
        EXPECT_EQ(thinned.bands, c.bands) << c.name;
    }
}

// A dense file thins to a bounded number of bands, whatever its length.
TEST(ThinIntervals, AMillionRecordsGiveABandPerColumn) {
    // Each timestamp is i * 33333 plus a jitter from -250 to 250, so every interval lies between
    // 32833 and 33833. About a thousand intervals share each column, so each band has distinct low
    // and high values, and at most two points per column survive.
    std::vector<int64_t> timestamps(1000000);
    for (size_t i = 0; i < timestamps.size(); ++i)
        timestamps[i] = static_cast<int64_t>(i) * 33333 + static_cast<int64_t>(i * 7919 % 501) - 250;
    const TimeColumns columns{timestamps.front(), timestamps.back(), 1000};
    const ThinnedIntervals thinned = ThinIntervals(timestamps, columns);
    EXPECT_EQ(thinned.bands.size(), 1000u);
    EXPECT_LE(thinned.positive.size(), 2000u);
    for (const ColumnBand& band : thinned.bands) EXPECT_LT(band.low, band.high);
}

// A change is after minus before, placed at the before timestamp; unlike intervals, negative and
// zero changes enter the bands. With 100 to 300 in two columns, time 200 opens the second column,
// whose band runs from 0 at 300 up to 30 at 200. The changes 0 at time 0 and -50 at 400 are the
// nearest outside.
TEST(ThinChanges, BandsOfEachRecordsChangeAtItsOldTime) {
    const struct {
        const char* name;
        std::vector<int64_t> before, after;
        TimeColumns columns;
        Bands bands;
    } cases[] = {
        {"a band per record", {0, 100, 200}, {0, 90, 230}, {0, 200, 10}, {At(0, 0), At(100, -10), At(200, 30)}},
        // Changes 0, -10, 30, 0 and -50; 100 to 300 shown.
        {"the smallest and largest of a column, and the nearest outside",
         {0, 100, 200, 300, 400},
         {0, 90, 230, 300, 350},
         {100, 300, 2},
         {At(0, 0), At(100, -10), {300, 0, 200, 30}, At(400, -50)}},
        {"changes wrap around 64 bits", {Max64}, {Min64}, {Max64, Max64, 1}, {At(Max64, 1)}},
        {"no record", {}, {}, {0, 0, 1}, {}},
    };
    // In the wrap row, Max64 to Min64 wraps to a change of 1.
    for (const auto& c : cases) EXPECT_EQ(ThinChanges(c.before, c.after, c.columns), c.bands) << c.name;
}

} // namespace
} // namespace orvandel

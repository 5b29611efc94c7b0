// Thinning a file's intervals to what a picture's pixel columns can show.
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

namespace {

using Points = std::vector<IntervalPoint>;
constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();

TEST(ThinIntervals, KeepsEachColumnsExtremesAndTheMarks) {
    const struct {
        const char* name;
        std::vector<int64_t> timestamps;
        TimeColumns columns;
        Points positive, negative, zero;
    } cases[] = {
        {"fewer intervals than columns: all kept",
         {0, 100, 300, 600, 1000},
         {0, 1000, 10},
         {{100, 100}, {300, 200}, {600, 300}, {1000, 400}},
         {},
         {}},
        {"one column: its smallest and largest, in record order",
         {0, 5, 20, 21, 40, 41},
         {0, 41, 1},
         {{21, 1}, {40, 19}},
         {},
         {}},
        {"the largest before the smallest", {0, 50, 51, 60}, {0, 60, 1}, {{50, 50}, {51, 1}}, {}, {}},
        {"every backward jump kept, none an extreme",
         {0, 100, 90, 80, 200, 150, 300},
         {0, 300, 1},
         {{100, 100}, {300, 150}},
         {{90, -10}, {80, -10}, {150, -50}},
         {}},
        {"the first zero interval of each column",
         {0, 10, 10, 10, 60, 60, 100},
         {0, 100, 2},
         {{10, 10}, {60, 50}, {100, 40}},
         {},
         {{10, 0}, {60, 0}}},
        {"equal intervals: the first record stands for them", {0, 10, 20, 30}, {0, 30, 1}, {{10, 10}}, {}, {}},
        {"a record back in time goes to its own column",
         {0, 60, 100, 10, 30},
         {0, 100, 2},
         {{30, 20}, {60, 60}, {100, 40}},
         {{10, -90}},
         {}},
        {"all records at one time", {5, 5, 5}, {5, 5, 3}, {}, {}, {{5, 0}}},
        {"one record", {7}, {7, 7, 3}, {}, {}, {}},
        {"intervals wrap around 64 bits", {Min64, 0, Max64}, {Min64, Max64, 4}, {{Max64, Max64}}, {{0, Min64}}, {}},
    };
    for (const auto& c : cases) {
        const ThinnedIntervals thinned = ThinIntervals(c.timestamps, c.columns);
        EXPECT_EQ(thinned.positive, c.positive) << c.name;
        EXPECT_EQ(thinned.negative, c.negative) << c.name;
        EXPECT_EQ(thinned.zero, c.zero) << c.name;
    }
}

} // namespace
} // namespace orvandel

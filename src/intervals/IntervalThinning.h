// A file's intervals thinned to what a picture of a given width can show:
// per pixel column of the time axis, the smallest and the largest interval,
// so that drawing costs about the same for any file size.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvandel {

// `count` pixel columns of equal width side by side, the first starting at
// time `first` and the last ending at time `last`.
struct TimeColumns {
    int64_t first = 0;
    int64_t last = 0;
    int32_t count = 1;

    // The column of a time from first to last (times outside are put into
    // the first or the last column).
    int32_t Of(int64_t time) const;
};

struct IntervalPoint {
    int64_t time = 0;      // the record's timestamp
    int64_t interval = 0;  // from the record before it
    bool operator==(const IntervalPoint&) const = default;
};

// The intervals a picture can show. A column of pixels shows the smallest
// and the largest positive interval of the records that fall into it; every
// backward jump is kept, and one zero interval per column.
struct ThinnedIntervals {
    // For each column from left to right: its smallest and its largest
    // positive interval in record order (one point when one record is both).
    std::vector<IntervalPoint> positive;
    std::vector<IntervalPoint> negative;  // every negative interval, in record order
    std::vector<IntervalPoint> zero;      // each column's first zero interval, columns from left to right
};

ThinnedIntervals ThinIntervals(std::span<const int64_t> timestamps, const TimeColumns& columns);

} // namespace orvandel

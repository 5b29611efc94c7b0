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

    // Whether a time lies from first to last.
    bool Contains(int64_t time) const { return time >= first && time <= last; }
    // The column of a time from first to last (times outside are put into
    // the first or the last column).
    int32_t Of(int64_t time) const;
};

struct IntervalPoint {
    int64_t time = 0;      // the record's timestamp
    int64_t interval = 0;  // from the record before it
    bool operator==(const IntervalPoint&) const = default;
};

// The smallest and the largest value that one pixel column shows, each
// with the time it is drawn at. A band of one value has low == high.
struct ColumnBand {
    int64_t lowTime = 0;
    int64_t low = 0;
    int64_t highTime = 0;
    int64_t high = 0;
    bool operator==(const ColumnBand&) const = default;
};

// The intervals a picture can show: only the records whose time lies within
// the columns count. A column of pixels shows the smallest and the largest
// positive interval of the records that fall into it; every backward jump
// is kept, and one zero interval per column.
struct ThinnedIntervals {
    // For each column from left to right: its smallest and its largest
    // positive interval in record order (one point when one record is both).
    std::vector<IntervalPoint> positive;
    // The same as bands, one per column that has positive intervals, from
    // left to right; preceded by the positive interval of the latest record
    // before the columns and followed by that of the earliest record after
    // them (when there are such records), so that a band drawn through them
    // runs to both edges of the picture.
    std::vector<ColumnBand> bands;
    std::vector<IntervalPoint> negative;  // every negative interval, in record order
    std::vector<IntervalPoint> zero;      // each column's first zero interval, columns from left to right
};

ThinnedIntervals ThinIntervals(std::span<const int64_t> timestamps, const TimeColumns& columns);

// The changes (after[i] - before[i], wrapping in 64 bits and read as signed)
// of records kept one for one, drawn at the time before[i], as bands per
// column: one per column that has records, from left to right, with the
// latest record before the columns and the earliest after them as for
// ThinnedIntervals::bands. `before` and `after` have the same size.
std::vector<ColumnBand> ThinChanges(std::span<const int64_t> before, std::span<const int64_t> after,
                                    const TimeColumns& columns);

} // namespace orvandel

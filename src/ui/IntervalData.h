// What an interval plot shows of one file, worked out without the toolkit:
// the counts and extremes of its intervals, its histogram in frame periods,
// and its intervals thinned to what a picture of a given width can show.
//
// The interval of record i (i >= 1) is t[i] - t[i-1], taken in 64-bit
// two's-complement arithmetic and read as signed, as `info` takes it; it is
// drawn at the record's own time t[i].
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvandel {

// Intervals of this length or longer are gaps in the recording.
inline constexpr int64_t GapInterval = 500000;

struct IntervalSummary {
    int64_t records = 0;
    int64_t firstTime = 0;    // timestamp of the first record
    int64_t lastTime = 0;     // timestamp of the last record
    int64_t earliestTime = 0; // the smallest timestamp
    int64_t latestTime = 0;   // the largest timestamp
    int64_t largest = 0;      // the largest interval; 0 when no interval is positive
    int64_t negative = 0;     // backward jumps
    int64_t zero = 0;         // records stamped like the record before them
    int64_t gaps = 0;         // intervals of GapInterval or longer
};

// Needs at least one timestamp.
IntervalSummary SummarizeIntervals(std::span<const int64_t> timestamps);

// Intervals from 0 up to HistogramPeriods frame periods in bins of
// 1 / BinsPerPeriod period, each centred on a multiple of its width: bin k
// holds the intervals within half a bin of k / BinsPerPeriod periods, so
// that an interval of exactly one period lies in the middle of a bin, not on
// an edge. The first and the last bin are halves (from 0, and up to the end
// of the range). `outside` counts the other intervals, negative ones
// included.
inline constexpr int HistogramPeriods = 4;
inline constexpr int BinsPerPeriod = 20;
inline constexpr int HistogramBins = HistogramPeriods * BinsPerPeriod + 1;
struct IntervalHistogram {
    std::vector<int64_t> bins;  // HistogramBins of them; empty without a period
    int64_t outside = 0;
};

// `framePeriod` must be a finite number above 0; otherwise the histogram is
// empty and every interval counts as outside.
IntervalHistogram HistogramOfIntervals(std::span<const int64_t> timestamps, double framePeriod);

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

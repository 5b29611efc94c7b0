// The statistics of the intervals between the records of one file, worked
// out without the toolkit: `info` prints them, `info --check` its gaps, and
// the interval plots draw them.
//
// The interval of record i (i >= 1) is t[i] - t[i-1], taken in 64-bit
// two's-complement arithmetic and read as signed; a plot draws it at the
// record's own time t[i]. Intervals of LongInterval (datafile/Formats.h,
// half a second) or longer are gaps in the recording.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datafile/Formats.h"

namespace orvandel {

// The interval from record i - 1 to record i (i >= 1).
inline int64_t IntervalAt(std::span<const int64_t> timestamps, size_t i) {
    return static_cast<int64_t>(
        TimestampDifference(static_cast<uint64_t>(timestamps[i]), static_cast<uint64_t>(timestamps[i - 1])));
}

// Counts and extremes of a file's intervals, in one pass.
struct IntervalSummary {
    int64_t records = 0;
    int64_t firstTime = 0;       // timestamp of the first record
    int64_t lastTime = 0;        // timestamp of the last record
    int64_t earliestTime = 0;    // the smallest timestamp
    int64_t latestTime = 0;      // the largest timestamp
    int64_t largest = 0;         // the largest interval; 0 without intervals
    int64_t largestRecord = 0;   // the record that ends the first of the largest
    int64_t smallest = 0;        // the smallest interval; 0 without intervals
    int64_t smallestRecord = 0;  // the record that ends the first of the smallest
    int64_t negative = 0;        // backward jumps
    int64_t zero = 0;            // records stamped like the record before them
    int64_t gaps = 0;            // intervals of LongInterval or longer
};

IntervalSummary SummarizeIntervals(std::span<const int64_t> timestamps);

// What `info` shows of the intervals.
struct IntervalStatistics {
    int64_t min = 0;
    int64_t median = 0;  // the lower middle value for an even count
    double mean = 0.0;
    int64_t max = 0;
    int64_t negative = 0;
    int64_t zero = 0;
    int64_t longCount = 0;  // LongInterval (500 ms) or longer
};

// Needs at least two timestamps.
IntervalStatistics ComputeIntervals(std::span<const int64_t> timestamps);

// The gaps of a recording, from its own timestamps and a frame period, as
// `info --check` shows them.
struct GapFacts {
    int64_t droppedGaps = 0;      // intervals of at least 1.5 frame periods
    int64_t framesMissing = 0;    // the frames those intervals leave out
    bool periodKnown = false;     // without a period, the two above are not known
    std::optional<int64_t> longestGap;           // the longest interval, in microseconds
    int64_t longestGapRecord = 0;                // the record after it
    std::optional<int64_t> largestBackwardJump;  // the most negative interval, as a size
    int64_t largestBackwardJumpRecord = 0;       // the record that jumps back
    int64_t first = 0, last = 0;  // the first and last timestamps
};

// An interval d of at least 1.5 periods leaves out round(d / period) - 1
// frames. The timestamps are read as the corrections hold them; any period
// that is not a finite number above 0 is unknown.
GapFacts FindGaps(std::span<const uint64_t> timestamps, double framePeriod);

// A duration in microseconds as h:mm:ss with `fractionDigits` (0 to 6) of
// the second after a point, the rest cut off ("-" before a negative one):
// "9:03:07.250000" with six.
std::string FormatDuration(int64_t microseconds, int fractionDigits = 6);

// How far the records of a file that keeps another's one for one moved:
// the change of record i is after[i] - before[i], taken in 64-bit
// two's-complement arithmetic and read as signed, over the records both
// have.
struct ChangeSummary {
    int64_t records = 0;
    int64_t smallest = 0;  // the most negative change; 0 without records
    int64_t largest = 0;   // the most positive change; 0 without records
    double mean = 0.0;
};

ChangeSummary SummarizeChanges(std::span<const int64_t> before, std::span<const int64_t> after);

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

} // namespace orvandel

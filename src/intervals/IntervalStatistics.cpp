/*
 * Works out the statistics of a file's intervals from its timestamps. SummarizeIntervals makes one
 * pass for the extremes and counts. ComputeIntervals and FindGaps start from its summary and add
 * passes of their own for the mean, the median and the frame gaps. HistogramOfIntervals and
 * SummarizeChanges each walk their spans directly, and FormatDuration turns microseconds into
 * text.
 */
#include "intervals/IntervalStatistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace orvandel {

IntervalSummary SummarizeIntervals(std::span<const int64_t> timestamps) {
    IntervalSummary s;
    s.records = static_cast<int64_t>(timestamps.size());
    // With no timestamps, every field except records stays 0. With one timestamp, the four times
    // are set, but the loop never runs, so the interval fields stay 0.
    if (timestamps.empty()) return s;
    s.firstTime = s.earliestTime = s.latestTime = timestamps.front();
    s.lastTime = timestamps.back();
    for (size_t i = 1; i < timestamps.size(); ++i) {
        s.earliestTime = std::min(s.earliestTime, timestamps[i]);
        s.latestTime = std::max(s.latestTime, timestamps[i]);
        const int64_t d = IntervalAt(timestamps, i);
        const auto record = static_cast<int64_t>(i);
        // Of equal extremes, the first stays.
        if (i == 1 || d > s.largest) {
            s.largest = d;
            s.largestRecord = record;
        }
        if (i == 1 || d < s.smallest) {
            s.smallest = d;
            s.smallestRecord = record;
        }
        if (d < 0) ++s.negative;
        if (d == 0) ++s.zero;
        if (d >= LongInterval) ++s.gaps;
    }
    return s;
}

IntervalStatistics ComputeIntervals(std::span<const int64_t> timestamps) {
    const IntervalSummary summary = SummarizeIntervals(timestamps);
    IntervalStatistics s;
    s.min = summary.smallest;
    s.max = summary.largest;
    s.negative = summary.negative;
    s.zero = summary.zero;
    s.longCount = summary.gaps;
    std::vector<int64_t> intervals;
    intervals.reserve(timestamps.size() - 1);
    // The sum of up to 2^31 intervals of up to 2^63 each needs more than 64 bits.
    __extension__ __int128 sum = 0;
    for (size_t i = 1; i < timestamps.size(); ++i) {
        const int64_t d = IntervalAt(timestamps, i);
        intervals.push_back(d);
        sum += d;
    }
    // The sum is converted to double only once, after the loop, so the intervals are added up
    // without any 64-bit overflow on the way.
    s.mean = static_cast<double>(sum) / static_cast<double>(intervals.size());
    // The index (n - 1) / 2 picks the lower middle value. With 4 intervals it is 1, the second
    // smallest; with 5 it is 2, the exact middle.
    auto middle = intervals.begin() + static_cast<std::ptrdiff_t>((intervals.size() - 1) / 2);
    // Only the local copy is reordered. nth_element places the value that sorting would put at
    // `middle` there, without sorting the rest.
    std::nth_element(intervals.begin(), middle, intervals.end());
    s.median = *middle;
    return s;
}

GapFacts FindGaps(std::span<const uint64_t> timestamps, double framePeriod) {
    GapFacts gaps;
    if (timestamps.empty()) return gaps;
    // Both types name the same 64 bits, which the language lets one read
    // through the other.
    const std::span<const int64_t> signedTimes(reinterpret_cast<const int64_t*>(timestamps.data()),
                                               timestamps.size());
    const IntervalSummary summary = SummarizeIntervals(signedTimes);
    gaps.first = summary.firstTime;
    gaps.last = summary.lastTime;
    // A single timestamp has no interval, so longestGap stays empty instead of taking the
    // summary's 0.
    if (timestamps.size() >= 2) {
        gaps.longestGap = summary.largest;
        gaps.longestGapRecord = summary.largestRecord;
    }
    // Only a negative smallest interval is a backward jump, and its size is the negated interval.
    if (summary.smallest < 0) {
        gaps.largestBackwardJumpRecord = summary.smallestRecord;
        if (summary.smallest != INT64_MIN) {
            gaps.largestBackwardJump = -summary.smallest;
        } else {
            // The most negative interval has no size in 64 bits: it counts
            // as the next one, and the first record of either stands.
            gaps.largestBackwardJump = INT64_MAX;
            for (size_t i = 1; i < signedTimes.size(); ++i)
                if (IntervalAt(signedTimes, i) <= INT64_MIN + 1) {
                    gaps.largestBackwardJumpRecord = static_cast<int64_t>(i);
                    break;
                }
        }
    }
    gaps.periodKnown = std::isfinite(framePeriod) && framePeriod > 0.0;
    if (!gaps.periodKnown) return gaps;
    for (size_t i = 1; i < signedTimes.size(); ++i) {
        const int64_t d = IntervalAt(signedTimes, i);
        // With a period of 10000 µs, an interval of 33000 is 3.3 periods, which is at least 1.5,
        // so llround gives 3 and 2 frames count as missing. An interval of 14000 is 1.4 periods
        // and is not a gap. Negative intervals never reach 1.5 periods.
        if (static_cast<double>(d) >= 1.5 * framePeriod) {
            ++gaps.droppedGaps;
            gaps.framesMissing += static_cast<int64_t>(std::llround(static_cast<double>(d) / framePeriod)) - 1;
        }
    }
    return gaps;
}

std::string FormatDuration(int64_t microseconds, int fractionDigits) {
    const bool negative = microseconds < 0;
    // Negating in unsigned arithmetic gives the size even of INT64_MIN, which is 2^63 and has no
    // positive int64 counterpart.
    const uint64_t size = negative ? 0 - static_cast<uint64_t>(microseconds) : static_cast<uint64_t>(microseconds);
    const uint64_t seconds = size / 1000000;
    char text[64];
    // The hours are not wrapped at 24, so a large duration shows its full count of hours.
    int length = std::snprintf(text, sizeof text, "%s%llu:%02llu:%02llu", negative ? "-" : "",
                               static_cast<unsigned long long>(seconds / 3600),
                               static_cast<unsigned long long>(seconds / 60 % 60),
                               static_cast<unsigned long long>(seconds % 60));
    fractionDigits = std::clamp(fractionDigits, 0, 6);
    if (fractionDigits > 0) {
        uint64_t fraction = size % 1000000;
        // Each division drops one trailing digit, which cuts rather than rounds. 32587250000 µs
        // gives 32587 seconds, shown as 9:03:07 with a fraction of 250000; with three digits that
        // becomes 250, printed as .250.
        for (int digit = fractionDigits; digit < 6; ++digit) fraction /= 10;
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ".%0*llu", fractionDigits,
                      static_cast<unsigned long long>(fraction));
    }
    return text;
}

ChangeSummary SummarizeChanges(std::span<const int64_t> before, std::span<const int64_t> after) {
    ChangeSummary s;
    // Records beyond the end of the shorter span are ignored.
    const size_t count = std::min(before.size(), after.size());
    s.records = static_cast<int64_t>(count);
    __extension__ __int128 sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto change = static_cast<int64_t>(
            TimestampDifference(static_cast<uint64_t>(after[i]), static_cast<uint64_t>(before[i])));
        // The first change seeds both extremes, so they stay 0 only when there are no records.
        s.smallest = i == 0 ? change : std::min(s.smallest, change);
        s.largest = i == 0 ? change : std::max(s.largest, change);
        sum += change;
    }
    // Without records, the mean stays 0 rather than dividing by zero.
    if (count > 0) s.mean = static_cast<double>(sum) / static_cast<double>(count);
    return s;
}

IntervalHistogram HistogramOfIntervals(std::span<const int64_t> timestamps, double framePeriod) {
    IntervalHistogram h;
    const int64_t intervals = timestamps.empty() ? 0 : static_cast<int64_t>(timestamps.size()) - 1;
    if (!std::isfinite(framePeriod) || framePeriod <= 0.0) {
        h.outside = intervals;
        return h;
    }
    h.bins.assign(HistogramBins, 0);
    // With a period of 10000 µs, a bin is 500 µs wide and the range ends at 40000 µs.
    const double binWidth = framePeriod / BinsPerPeriod;
    const double end = framePeriod * HistogramPeriods;
    for (size_t i = 1; i < timestamps.size(); ++i) {
        const auto d = static_cast<double>(IntervalAt(timestamps, i));
        if (d < 0.0 || d >= end) {
            ++h.outside;
            continue;
        }
        // Adding 0.5 before floor rounds to the nearest bin centre. With 500 µs bins, 10000 lands
        // in bin 20 and 9760 (19.52 + 0.5) also lands in bin 20, while 0 to 249 land in bin 0. The
        // min keeps the index within the HistogramBins bins.
        const int bin = std::min(static_cast<int>(std::floor(d / binWidth + 0.5)), HistogramBins - 1);
        ++h.bins[static_cast<size_t>(bin)];
    }
    return h;
}

} // namespace orvandel

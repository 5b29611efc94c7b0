#include "intervals/IntervalThinning.h"

#include <algorithm>

#include "intervals/IntervalStatistics.h"

namespace orvandel {

namespace {

constexpr size_t None = static_cast<size_t>(-1);

} // namespace

int32_t TimeColumns::Of(int64_t time) const {
    if (count <= 1 || time <= first) return 0;
    if (time >= last) return count - 1;
    // first < time < last, so both differences are exact as unsigned numbers.
    const auto offset = static_cast<double>(static_cast<uint64_t>(time) - static_cast<uint64_t>(first));
    const auto span = static_cast<double>(static_cast<uint64_t>(last) - static_cast<uint64_t>(first));
    const auto column = static_cast<int32_t>(offset / span * count);
    return std::clamp(column, 0, count - 1);
}

ThinnedIntervals ThinIntervals(std::span<const int64_t> timestamps, const TimeColumns& columns) {
    ThinnedIntervals thinned;
    const size_t count = static_cast<size_t>(std::max(columns.count, 1));
    // Per column: the records of its smallest and largest positive interval
    // and of its first zero interval, and the two intervals.
    std::vector<size_t> smallest(count, None), largest(count, None), firstZero(count, None);
    std::vector<int64_t> smallestValue(count, 0), largestValue(count, 0);
    for (size_t i = 1; i < timestamps.size(); ++i) {
        const int64_t d = IntervalAt(timestamps, i);
        if (d < 0) {
            thinned.negative.push_back({timestamps[i], d});
            continue;
        }
        const auto c = static_cast<size_t>(columns.Of(timestamps[i]));
        if (d == 0) {
            if (firstZero[c] == None) firstZero[c] = i;
            continue;
        }
        // Of equal intervals, the first record stays.
        if (smallest[c] == None || d < smallestValue[c]) {
            smallest[c] = i;
            smallestValue[c] = d;
        }
        if (largest[c] == None || d > largestValue[c]) {
            largest[c] = i;
            largestValue[c] = d;
        }
    }
    for (size_t c = 0; c < count; ++c) {
        if (firstZero[c] != None) thinned.zero.push_back({timestamps[firstZero[c]], 0});
        if (smallest[c] == None) continue;
        const size_t a = std::min(smallest[c], largest[c]);
        const size_t b = std::max(smallest[c], largest[c]);
        thinned.positive.push_back({timestamps[a], IntervalAt(timestamps, a)});
        if (b != a) thinned.positive.push_back({timestamps[b], IntervalAt(timestamps, b)});
    }
    return thinned;
}

} // namespace orvandel

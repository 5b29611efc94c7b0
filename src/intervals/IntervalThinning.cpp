/*
 * Thins intervals, or per-record changes, to what a picture of TimeColumns columns can draw.
 * ColumnExtremes gathers, for each column, the records holding the smallest and the largest value,
 * plus the nearest record on each side outside the columns; Bands turns these into ColumnBand
 * values. ThinIntervals feeds it only positive intervals and keeps negative and zero ones apart,
 * while ThinChanges feeds it every change. TimeColumns::Of maps a time to its column.
 */
#include "intervals/IntervalThinning.h"

#include <algorithm>

#include "intervals/IntervalStatistics.h"

namespace orvandel {

namespace {

// Stands for "no record" in the per-column slots and in before and after.
constexpr size_t None = static_cast<size_t>(-1);

// Per column, the records of the smallest and the largest value (of equal
// values, the first record stays); and the records nearest to the columns
// outside them.
class ColumnExtremes {
public:
    // At least one slot is kept, so a count of 0 or less still gives one column. The record slots
    // start at None and the values at 0.
    explicit ColumnExtremes(const TimeColumns& shown)
        : columns(shown),
          smallest(static_cast<size_t>(std::max(shown.count, 1)), None),
          largest(smallest.size(), None),
          smallestValue(smallest.size(), 0),
          largestValue(smallest.size(), 0) {}

    // Record `record` at `time` with `value`; false when its time lies
    // outside the columns.
    bool Add(size_t record, int64_t time, int64_t value) {
        if (!columns.Contains(time)) {
            // Before the columns, the latest time wins; after them, the earliest does. Because the
            // comparisons are strict, the first record among equal times stays.
            if (time < columns.first && (before == None || time > beforeTime)) {
                before = record;
                beforeTime = time;
            } else if (time > columns.last && (after == None || time < afterTime)) {
                after = record;
                afterTime = time;
            }
            return false;
        }
        // The first record in a column sets both smallest and largest, so the two slots are either
        // both None or both set.
        const auto c = static_cast<size_t>(columns.Of(time));
        if (smallest[c] == None || value < smallestValue[c]) {
            smallest[c] = record;
            smallestValue[c] = value;
        }
        if (largest[c] == None || value > largestValue[c]) {
            largest[c] = record;
            largestValue[c] = value;
        }
        return true;
    }

    // The bands, with `timeOf` and `valueOf` giving a record's time and value.
    template <class TimeOf, class ValueOf>
    std::vector<ColumnBand> Bands(TimeOf timeOf, ValueOf valueOf) const {
        std::vector<ColumnBand> bands;
        auto single = [&](size_t record) {
            return ColumnBand{timeOf(record), valueOf(record), timeOf(record), valueOf(record)};
        };
        if (before != None) bands.push_back(single(before));
        // Columns that no record reached are skipped. Since Add sets largest together with
        // smallest, largest[c] is valid here.
        for (size_t c = 0; c < smallest.size(); ++c)
            if (smallest[c] != None)
                bands.push_back({timeOf(smallest[c]), smallestValue[c], timeOf(largest[c]), largestValue[c]});
        if (after != None) bands.push_back(single(after));
        return bands;
    }

    size_t Columns() const { return smallest.size(); }
    size_t Smallest(size_t column) const { return smallest[column]; }
    size_t Largest(size_t column) const { return largest[column]; }

private:
    const TimeColumns& columns;
    std::vector<size_t> smallest, largest;
    std::vector<int64_t> smallestValue, largestValue;
    size_t before = None, after = None;
    int64_t beforeTime = 0, afterTime = 0;
};

} // namespace

int32_t TimeColumns::Of(int64_t time) const {
    // With one column, every time goes to column 0, and times at or beyond the ends go to the edge
    // columns.
    if (count <= 1 || time <= first) return 0;
    if (time >= last) return count - 1;
    // first < time < last, so both differences are exact as unsigned numbers.
    const auto offset = static_cast<double>(static_cast<uint64_t>(time) - static_cast<uint64_t>(first));
    const auto span = static_cast<double>(static_cast<uint64_t>(last) - static_cast<uint64_t>(first));
    // The fraction of the span is multiplied by count and truncated. With first 0, last 1000,
    // count 10 and time 250, this gives 0.25 * 10 = 2.5, so column 2. The clamp keeps a result
    // rounded up in double within the columns.
    const auto column = static_cast<int32_t>(offset / span * count);
    return std::clamp(column, 0, count - 1);
}

ThinnedIntervals ThinIntervals(std::span<const int64_t> timestamps, const TimeColumns& columns) {
    ThinnedIntervals thinned;
    ColumnExtremes extremes(columns);
    // For each column, holds the first record whose interval is zero.
    std::vector<size_t> firstZero(extremes.Columns(), None);
    for (size_t i = 1; i < timestamps.size(); ++i) {
        const int64_t d = IntervalAt(timestamps, i);
        // Positive intervals go to the extremes even when their time lies outside the columns. Add
        // then keeps the outside ones only as the nearest records before and after, which the
        // bands use at their edges.
        if (d > 0) {
            extremes.Add(i, timestamps[i], d);
            continue;
        }
        // Zero and negative intervals count only when their time lies inside the columns.
        if (!columns.Contains(timestamps[i])) continue;
        if (d < 0) {
            thinned.negative.push_back({timestamps[i], d});
            continue;
        }
        const auto c = static_cast<size_t>(columns.Of(timestamps[i]));
        if (firstZero[c] == None) firstZero[c] = i;
    }
    for (size_t c = 0; c < extremes.Columns(); ++c) {
        if (firstZero[c] != None) thinned.zero.push_back({timestamps[firstZero[c]], 0});
        if (extremes.Smallest(c) == None) continue;
        // Emitting the lower record index first keeps the column's two points in record order.
        // When one record is both smallest and largest, it is emitted once.
        const size_t a = std::min(extremes.Smallest(c), extremes.Largest(c));
        const size_t b = std::max(extremes.Smallest(c), extremes.Largest(c));
        thinned.positive.push_back({timestamps[a], IntervalAt(timestamps, a)});
        if (b != a) thinned.positive.push_back({timestamps[b], IntervalAt(timestamps, b)});
    }
    // A band is drawn at each record's own timestamp, with its interval as the value.
    thinned.bands = extremes.Bands([&](size_t i) { return timestamps[i]; },
                                   [&](size_t i) { return IntervalAt(timestamps, i); });
    return thinned;
}

std::vector<ColumnBand> ThinChanges(std::span<const int64_t> before, std::span<const int64_t> after,
                                    const TimeColumns& columns) {
    // Only the records that both spans have are used.
    const size_t count = std::min(before.size(), after.size());
    auto change = [&](size_t i) {
        return static_cast<int64_t>(
            TimestampDifference(static_cast<uint64_t>(after[i]), static_cast<uint64_t>(before[i])));
    };
    ColumnExtremes extremes(columns);
    // Unlike ThinIntervals, every change of any sign enters the extremes, placed by before[i].
    for (size_t i = 0; i < count; ++i) extremes.Add(i, before[i], change(i));
    return extremes.Bands([&](size_t i) { return before[i]; }, change);
}

} // namespace orvandel

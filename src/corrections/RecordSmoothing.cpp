#include "corrections/RecordSmoothing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <span>

#include "datafile/Formats.h"
#include "platform/Message.h"
#include "platform/Progress.h"

namespace orvandel {

namespace {


// 2 to the 63rd: a double d converts to a signed 64-bit integer (truncated
// toward zero) exactly when -TwoToThe63 <= d < TwoToThe63.
constexpr double TwoToThe63 = 9223372036854775808.0;
constexpr int64_t LargestSlot = std::numeric_limits<int64_t>::max();

enum class ListOutcome { Complete, Refused };

// How far the timestamps move, tallied as they get their new values.
struct ShiftTally {
    double halfPeriod;
    uint64_t largest = 0;
    long double sum = 0;
    int64_t beyondHalfPeriod = 0;

    void Note(uint64_t old, uint64_t now) {
        const auto change = static_cast<int64_t>(TimestampDifference(now, old));
        // The magnitude of the wrapping difference, as an unsigned number.
        const uint64_t size = change < 0 ? 0 - static_cast<uint64_t>(change) : static_cast<uint64_t>(change);
        largest = std::max(largest, size);
        sum += static_cast<long double>(size);
        if (static_cast<double>(size) > halfPeriod) ++beyondHalfPeriod;
    }
};

bool FitsInTimestamp(double value) { return value >= -TwoToThe63 && value < TwoToThe63; }

bool UsableFramePeriod(double period) { return std::isfinite(period) && period > 0.0; }

std::string DoubleText(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void ReportUnusableFramePeriod(double period) {
    ShowMessage("Error; the frame period " + DoubleText(period) +
                " could not be used for record smoothing: it must be a finite number of "
                "microseconds above 0. The file was not smoothed.");
}

ListOutcome RefuseTimestampBelowZero(int32_t index, int64_t timestamp) {
    ShowMessage("Error; record smoothing would give record " + std::to_string(index) + " the timestamp " +
                std::to_string(timestamp) + ", before time zero. The file was not smoothed.");
    return ListOutcome::Refused;
}

ListOutcome RefuseOutOfRange(const char* what, int32_t index, double value) {
    ShowMessage(std::string("Error; record smoothing computed ") + what + " " + DoubleText(value) +
                " for record " + std::to_string(index) +
                ", which does not fit in a signed 64-bit integer. The file was not smoothed.");
    return ListOutcome::Refused;
}

// With binning: the last record keeps its timestamp T (grid slot 0); working
// backwards, record i takes slot s = max(q + 1, s' + 1), q being how many
// whole periods it lies before T and s' the slot of the record after it, and
// the timestamp T - s * period.
// `list` holds the input's timestamps and receives the new ones in their place.
ListOutcome ComputeBinnedList(double period, std::vector<uint64_t>& list, ShiftTally& shift, ProgressPhase* phase) {
    const auto recordCount = static_cast<int32_t>(list.size());

    const auto last = static_cast<int64_t>(list[recordCount - 1]);
    if (last < 0) return RefuseTimestampBelowZero(recordCount - 1, last);
    const double lastAsDouble = static_cast<double>(last);

    int64_t nextSlot = 0;
    for (int32_t i = recordCount - 2; i >= 0; --i) {
        if (phase) phase->SetPos(recordCount - i);
        const auto own = static_cast<int64_t>(list[i]);
        // A record later than the last one counts as 0 before it; every other
        // difference wraps in unsigned arithmetic.
        const uint64_t difference =
            own > last ? 0 : TimestampDifference(static_cast<uint64_t>(last), static_cast<uint64_t>(own));
        const double quotient = static_cast<double>(difference) / period;
        if (!FitsInTimestamp(quotient)) return RefuseOutOfRange("the grid slot", i, quotient);
        const auto periodsBefore = static_cast<int64_t>(quotient);
        int64_t slot;
        if (periodsBefore >= nextSlot) {
            slot = periodsBefore + 1;  // periodsBefore < 2^63 - 1024: no overflow
        } else {
            if (nextSlot == LargestSlot) return RefuseOutOfRange("the grid slot", i, static_cast<double>(nextSlot) + 1.0);
            slot = nextSlot + 1;
        }
        const double entry = lastAsDouble - static_cast<double>(slot) * period;
        if (!FitsInTimestamp(entry)) return RefuseOutOfRange("the timestamp", i, entry);
        const auto timestamp = static_cast<int64_t>(entry);
        if (timestamp < 0) return RefuseTimestampBelowZero(i, timestamp);
        shift.Note(list[i], static_cast<uint64_t>(timestamp));
        list[i] = static_cast<uint64_t>(timestamp);
        nextSlot = slot;
    }
    return ListOutcome::Complete;
}

// Without binning: working backwards from the last record, a record closer
// than one period before the new timestamp n of the record after it (or
// later than it) moves to n - period; every other record keeps its own.
// `list` holds the input's timestamps and receives the new ones in their place.
// This phase leaves the bar at its start.
ListOutcome ComputeUnbinnedList(double period, std::vector<uint64_t>& list, ShiftTally& shift) {
    const auto recordCount = static_cast<int32_t>(list.size());

    int64_t next = static_cast<int64_t>(list[recordCount - 1]);
    if (next < 0) return RefuseTimestampBelowZero(recordCount - 1, next);

    for (int32_t i = recordCount - 2; i >= 0; --i) {
        const auto own = static_cast<int64_t>(list[i]);
        // Wrapping difference, read as signed.
        const double difference =
            static_cast<double>(static_cast<int64_t>(TimestampDifference(static_cast<uint64_t>(next), static_cast<uint64_t>(own))));
        int64_t timestamp = own;
        if (difference < period) {
            const double moved = static_cast<double>(next) - period;
            if (!FitsInTimestamp(moved)) return RefuseOutOfRange("the timestamp", i, moved);
            timestamp = static_cast<int64_t>(moved);
        }
        if (timestamp < 0) return RefuseTimestampBelowZero(i, timestamp);
        shift.Note(list[i], static_cast<uint64_t>(timestamp));
        list[i] = static_cast<uint64_t>(timestamp);
        next = timestamp;
    }
    return ListOutcome::Complete;
}

} // namespace

double CalculateFramePeriod(std::span<const uint64_t> timestamps) {
    uint64_t sum = 0;
    int64_t intervals = 0;
    for (size_t i = 1; i < timestamps.size(); ++i) {
        const uint64_t difference = TimestampDifference(timestamps[i], timestamps[i - 1]);
        if (difference < static_cast<uint64_t>(LongInterval)) {
            sum += difference;
            ++intervals;
        }
    }
    // The sum stays below 2^31 * 500000, so it converts as a signed number.
    return intervals == 0 ? std::numeric_limits<double>::quiet_NaN()
                          : static_cast<double>(static_cast<int64_t>(sum)) / static_cast<double>(intervals);
}

int32_t SmoothTimestamps(std::vector<uint64_t>& timestamps, SmoothingGrid grid, double period, ProgressPhase* phase,
                         SmoothingShift* shift) {
    if (timestamps.empty()) return 0;
    ShiftTally tally{period / 2};
    const ListOutcome outcome = grid == SmoothingGrid::Binned ? ComputeBinnedList(period, timestamps, tally, phase)
                                                              : ComputeUnbinnedList(period, timestamps, tally);
    if (outcome != ListOutcome::Complete) return -1;
    if (shift) {
        shift->largest = tally.largest;
        shift->mean = static_cast<double>(tally.sum / static_cast<long double>(timestamps.size()));
        shift->beyondHalfPeriod = tally.beyondHalfPeriod;
    }
    return 0;
}

Smoothing::Smoothing(SmoothingGrid grid) : CorrectionStep(StepKind::Smoothing), grid(grid) {}
Smoothing::~Smoothing() = default;

int32_t Smoothing::ProcessFile(std::string fileName, double& frameRate, bool overrideFrameRate) {
    givenPeriod = overrideFrameRate ? std::optional<double>(frameRate) : std::nullopt;
    periodUsed.reset();
    const int32_t status = RunOnFile(fileName);
    if (periodUsed) frameRate = *periodUsed;
    return status;
}

bool Smoothing::Configure(const StepParameters& parameters) {
    if (!parameters.smoothing) return false;
    grid = parameters.smoothing->grid;
    givenPeriod = parameters.smoothing->framePeriod;
    return true;
}

int32_t Smoothing::Check(const std::string&) {
    periodUsed.reset();
    if (givenPeriod && !UsableFramePeriod(*givenPeriod)) {
        ReportUnusableFramePeriod(*givenPeriod);
        return -1;
    }
    return 0;
}

int32_t Smoothing::Decide(Recording& recording, ProgressPhase*) {
    periodUsed.reset();
    shift = SmoothingShift{};
    // The timestamps are read once; the frame period and the first phase
    // work on the sequence's list, which becomes the list of new timestamps.
    if (recording.ReadOnce() != 0) return -1;
    std::vector<uint64_t>& list = recording.Sequence().timestamps;
    const double period = givenPeriod ? *givenPeriod : CalculateFramePeriod(list);
    // Binning needs a grid as soon as there are two records; a single record
    // keeps its timestamp and hands back whatever period was calculated.
    if (grid == SmoothingGrid::Binned && list.size() >= 2 && !UsableFramePeriod(period)) {
        ReportUnusableFramePeriod(period);
        return -1;
    }
    ProgressPhase phase(Row().decidingCaption, static_cast<int32_t>(list.size()));
    if (SmoothTimestamps(list, grid, period, &phase, &shift) != 0) return -1;
    periodUsed = period;
    return 0;
}

void Smoothing::Results(StepResult& result) const {
    // No period when the step refused after it opened its input.
    if (!periodUsed) return;
    result.framePeriod = *periodUsed;
    result.shift = shift;
}

} // namespace orvandel

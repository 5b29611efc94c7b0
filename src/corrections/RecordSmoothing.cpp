#include "corrections/RecordSmoothing.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <span>

#include "corrections/CorrectionFrame.h"
#include "datafile/Formats.h"
#include "platform/Message.h"

namespace orvandel {

namespace {

constexpr char FirstPhaseCaption[] = "Record Smoothing- Phase 1 of 2 - Computing Modified Timestamp List";
constexpr char WritingCaption[] = "Record Smoothing - Phase 2 of 2 - Writing new Video File";
constexpr char ListAllocationFailure[] =
    "Error; the modified timestamp list could not be allocated in ComputeModifiedTimestampList().";

// Intervals from this length on do not count towards the mean frame period.
constexpr uint64_t LongInterval = 500000;
// 2 to the 63rd: a double d converts to a signed 64-bit integer (truncated
// toward zero) exactly when -TwoToThe63 <= d < TwoToThe63.
constexpr double TwoToThe63 = 9223372036854775808.0;
constexpr int64_t LargestSlot = std::numeric_limits<int64_t>::max();

enum class Grid { Binned, Unbinned };

struct Variant {
    Grid grid;
    const char* videoSuffix;
    const char* writeFailureMessage;
};

constexpr Variant Binned{Grid::Binned, SmoothedVideoSuffix,
                         "Error Writing File in WriteNewVideoFile() in the RecordSmoothing class, Error = "};
constexpr Variant Unbinned{
    Grid::Unbinned, SmoothedNoBinsVideoSuffix,
    "Error Writing File in WriteNewVideoFile() in the RecordSmoothingNoBins class, Error = "};

// The members of a smoothing object that a run works on.
struct SmoothingRun {
    const Variant& variant;
    DataFile& dataFile;
    std::string& videoFileName;
    std::vector<uint64_t>& modifiedTimestampList;
    double& framePeriod;
    std::vector<std::string>& writtenFiles;
};

enum class ListOutcome { Complete, Failed, Refused };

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

// Releases the list left from before and allocates one zeroed entry per record.
bool AllocateList(std::vector<uint64_t>& list, int32_t recordCount) {
    std::vector<uint64_t>().swap(list);
    try {
        list.assign(static_cast<size_t>(recordCount), 0);
    } catch (const std::bad_alloc&) {
        ShowMessage(ListAllocationFailure);
        return false;
    }
    return true;
}

// Reads the timestamp of every record into `list`, one entry per record; the
// first phase then works on the list in place.
int32_t ReadTimestamps(InputSource& input, std::vector<uint64_t>& list) {
    if (!AllocateList(list, input.NumRecords())) return -1;
    return input.ReadAllTimestamps(list);
}

// With binning: the last record keeps its timestamp T (grid slot 0); working
// backwards, record i takes slot s = max(q + 1, s' + 1), q being how many
// whole periods it lies before T and s' the slot of the record after it, and
// the timestamp T - s * period.
// `list` holds the input's timestamps and receives the new ones in their place.
ListOutcome ComputeBinnedList(double period, std::vector<uint64_t>& list) {
    const auto recordCount = static_cast<int32_t>(list.size());
    ProgressPhase phase(FirstPhaseCaption, recordCount);

    const auto last = static_cast<int64_t>(list[recordCount - 1]);
    if (last < 0) return RefuseTimestampBelowZero(recordCount - 1, last);
    const double lastAsDouble = static_cast<double>(last);

    int64_t nextSlot = 0;
    for (int32_t i = recordCount - 2; i >= 0; --i) {
        phase.SetPos(recordCount - i);
        const auto own = static_cast<int64_t>(list[i]);
        // A record later than the last one counts as 0 before it; every other
        // difference wraps in unsigned arithmetic.
        const uint64_t difference = own > last ? 0 : static_cast<uint64_t>(last) - static_cast<uint64_t>(own);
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
        list[i] = static_cast<uint64_t>(timestamp);
        nextSlot = slot;
    }
    return ListOutcome::Complete;
}

// Without binning: working backwards from the last record, a record closer
// than one period before the new timestamp n of the record after it (or
// later than it) moves to n - period; every other record keeps its own.
// `list` holds the input's timestamps and receives the new ones in their place.
ListOutcome ComputeUnbinnedList(double period, std::vector<uint64_t>& list) {
    const auto recordCount = static_cast<int32_t>(list.size());
    // This phase leaves the bar at its start.
    ProgressPhase phase(FirstPhaseCaption, recordCount);

    int64_t next = static_cast<int64_t>(list[recordCount - 1]);
    if (next < 0) return RefuseTimestampBelowZero(recordCount - 1, next);

    for (int32_t i = recordCount - 2; i >= 0; --i) {
        const auto own = static_cast<int64_t>(list[i]);
        // Wrapping difference, read as signed.
        const double difference =
            static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(next) - static_cast<uint64_t>(own)));
        int64_t timestamp = own;
        if (difference < period) {
            const double moved = static_cast<double>(next) - period;
            if (!FitsInTimestamp(moved)) return RefuseOutOfRange("the timestamp", i, moved);
            timestamp = static_cast<int64_t>(moved);
        }
        if (timestamp < 0) return RefuseTimestampBelowZero(i, timestamp);
        list[i] = static_cast<uint64_t>(timestamp);
        next = timestamp;
    }
    return ListOutcome::Complete;
}

int32_t ProcessSmoothing(const SmoothingRun& run, const std::string& fileName, double& frameRate,
                         bool overrideFrameRate) {
    run.videoFileName = MakeOutputName(fileName, run.variant.videoSuffix);
    run.writtenFiles.clear();
    if (overrideFrameRate && !UsableFramePeriod(frameRate)) {
        ReportUnusableFramePeriod(frameRate);
        return -1;
    }

    InputSource input(run.dataFile);
    if (input.Open(fileName) != 0) return -1;
    // The timestamps are read once; the frame period and the first phase
    // work on this list, which becomes the list of new timestamps.
    std::vector<uint64_t>& list = run.modifiedTimestampList;
    const bool timestampsRead = ReadTimestamps(input, list) == 0;
    if (overrideFrameRate) {
        run.framePeriod = frameRate;
    } else if (!timestampsRead) {
        std::vector<uint64_t>().swap(list);
        return -1;
    } else {
        run.framePeriod = CalculateFramePeriod(list);
    }
    // Binning needs a grid as soon as there are two records; a single record
    // keeps its timestamp and hands back whatever period was calculated.
    if (run.variant.grid == Grid::Binned && input.NumRecords() >= 2 && !UsableFramePeriod(run.framePeriod)) {
        std::vector<uint64_t>().swap(list);
        ReportUnusableFramePeriod(run.framePeriod);
        return -1;
    }

    const ListOutcome outcome = !timestampsRead                     ? ListOutcome::Failed
                                : run.variant.grid == Grid::Binned ? ComputeBinnedList(run.framePeriod, list)
                                                                    : ComputeUnbinnedList(run.framePeriod, list);
    int32_t status = -1;
    if (outcome == ListOutcome::Complete) {
        const RecordRule newTimestamp = [&list](int32_t index, const uint8_t*) {
            return RecordChoice{true, true, static_cast<int64_t>(list[static_cast<size_t>(index)])};
        };
        status = WriteNewVideoFile(input, run.videoFileName, WritingCaption, run.variant.writeFailureMessage,
                                   newTimestamp, run.writtenFiles);
    }
    input.Close();
    std::vector<uint64_t>().swap(list);
    if (outcome == ListOutcome::Refused) return -1;
    frameRate = run.framePeriod;
    return status == 0 ? 0 : -1;
}

} // namespace

double CalculateFramePeriod(std::span<const uint64_t> timestamps) {
    uint64_t sum = 0;
    int64_t intervals = 0;
    for (size_t i = 1; i < timestamps.size(); ++i) {
        const uint64_t difference = timestamps[i] - timestamps[i - 1];
        if (difference < LongInterval) {
            sum += difference;
            ++intervals;
        }
    }
    // The sum stays below 2^31 * 500000, so it converts as a signed number.
    return intervals == 0 ? std::numeric_limits<double>::quiet_NaN()
                          : static_cast<double>(static_cast<int64_t>(sum)) / static_cast<double>(intervals);
}

RecordSmoothing::RecordSmoothing() = default;
RecordSmoothing::~RecordSmoothing() = default;

int32_t RecordSmoothing::ProcessFile(std::string fileName, double& frameRate, bool overrideFrameRate) {
    return ProcessSmoothing({Binned, dataFile, videoFileName, modifiedTimestampList, framePeriod, writtenFiles},
                            fileName, frameRate, overrideFrameRate);
}

RecordSmoothingNoBins::RecordSmoothingNoBins() = default;
RecordSmoothingNoBins::~RecordSmoothingNoBins() = default;

int32_t RecordSmoothingNoBins::ProcessFile(std::string fileName, double& frameRate, bool overrideFrameRate) {
    return ProcessSmoothing(
        {Unbinned, dataFile, videoFileName, modifiedTimestampList, framePeriod, writtenFiles}, fileName,
        frameRate, overrideFrameRate);
}

} // namespace orvandel

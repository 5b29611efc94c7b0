#include "corrections/RecordOrderCorrection.h"

#include "corrections/OutputNames.h"
#include "datafile/Formats.h"

namespace orvandel {

namespace {

constexpr char PhaseCaption[] = "Record Order Correction - Phase 1 of 1";
constexpr char VideoWriteFailureText[] =
    "Error Writing File in WriteRecord() in the RecordOrderCorrection class, Error = ";
constexpr EventFileTexts OriginalTexts{
    "Original Timestamp that was modified Event for time ",
    "Error; Event file could not be opened for writing in WriteEventFileOriginalTS().",
    "Error Writing Event File in WriteEventFileOriginalTS(), Error = ",
};
constexpr EventFileTexts ModifiedTexts{
    "Modified Timestamp Event for time ",
    "Error; Event file could not be opened for writing in WriteEventFileModifiedTS().",
    "Error Writing Event File in WriteEventFileModifiedTS(), Error = ",
};

} // namespace

void CorrectRecordOrder(RecordSequence& sequence, std::vector<Change>& restamped) {
    restamped.clear();
    std::vector<uint64_t>& timestamps = sequence.timestamps;
    for (size_t i = 1; i < timestamps.size(); ++i) {
        // The previous entry's timestamp as it is now.
        const uint64_t previous = timestamps[i - 1];
        if (static_cast<int64_t>(TimestampDifference(timestamps[i], previous)) >= 0) continue;
        Change change;
        change.record = sequence.records[i];
        change.position = static_cast<int64_t>(i);
        change.oldTimestamp = timestamps[i];
        change.newTimestamp = previous + 1;
        restamped.push_back(change);
        timestamps[i] = previous + 1;
    }
}

RecordOrderCorrection::RecordOrderCorrection() = default;
RecordOrderCorrection::~RecordOrderCorrection() = default;

int32_t RecordOrderCorrection::ProcessFile(std::string fileName, int32_t& outOfOrderCount) {
    outOfOrderCount = 0;
    writtenFiles.clear();
    restamped.clear();
    videoFileName = MakeOutputName(fileName, OrderVideoSuffix);
    const int32_t status = RunStepOnFile(*this, fileName, writtenFiles);
    outOfOrderCount = OutOfOrderFound();
    return status;
}

int32_t RecordOrderCorrection::Decide(Recording& recording, ProgressPhase*) {
    restamped.clear();
    if (recording.ReadOnce() != 0) return -1;
    CorrectRecordOrder(recording.Sequence(), restamped);
    return 0;
}

const char* RecordOrderCorrection::VideoSuffix() const { return OrderVideoSuffix; }
const char* RecordOrderCorrection::WritingCaption() const { return PhaseCaption; }
const char* RecordOrderCorrection::VideoWriteFailure() const { return VideoWriteFailureText; }

std::vector<EventFileSpec> RecordOrderCorrection::EventFiles() const {
    return {{OrderOriginalEventSuffix, OriginalTexts, &restamped,
             [](const Change& c) { return Event{c.oldTimestamp, c.oldTimestamp}; }},
            {OrderModifiedEventSuffix, ModifiedTexts, &restamped,
             [](const Change& c) { return Event{c.newTimestamp, c.newTimestamp}; }}};
}

} // namespace orvandel

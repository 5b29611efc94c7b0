/*
 * Restamps every entry whose timestamp runs backwards, leaving each entry in its place. Decide
 * reads the recording once and corrects its sequence in place. The count and the results both come
 * from the list of changes.
 */
#include "corrections/RecordOrderCorrection.h"

#include "datafile/Formats.h"

namespace orvandel {

void CorrectRecordOrder(RecordSequence& sequence, std::vector<Change>& restamped) {
    restamped.clear();
    std::vector<uint64_t>& timestamps = sequence.timestamps;
    for (size_t i = 1; i < timestamps.size(); ++i) {
        // The previous entry's timestamp as it is now.
        const uint64_t previous = timestamps[i - 1];
        // The previous entry is already corrected, so a run of early entries climbs by one each.
        // For example, 100, 90, 95 becomes 100, 101, 102, because 95 still lies before 101.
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

int32_t RecordOrderCorrection::ProcessFile(std::string fileName, int32_t& outOfOrderCount) {
    outOfOrderCount = 0;
    restamped.clear();
    const int32_t status = RunOnFile(fileName);
    outOfOrderCount = OutOfOrderFound();
    return status;
}

int32_t RecordOrderCorrection::Decide(Recording& recording, ProgressPhase*) {
    restamped.clear();
    if (recording.ReadOnce() != 0) return -1;
    CorrectRecordOrder(recording.Sequence(), restamped);
    return 0;
}

void RecordOrderCorrection::Results(StepResult& result) const {
    result.count = OutOfOrderFound();
    result.changes = restamped;
}

} // namespace orvandel

#include "corrections/DuplicateRemoval.h"

#include <cstring>
#include <utility>

#include "datafile/Formats.h"
#include "platform/ParallelScan.h"
#include "platform/Progress.h"

namespace orvandel {

namespace {

// Equal in every byte apart from the timestamp field.
bool RecordsMatch(const uint8_t* a, const uint8_t* b) {
    constexpr size_t afterTimestamp = RecordTimestampOffset + 8;
    return std::memcmp(a, b, RecordTimestampOffset) == 0 &&
           std::memcmp(a + afterTimestamp, b + afterTimestamp, VideoRecordSize - afterTimestamp) == 0;
}

// A duplicate found: the entry, and the earlier entry it repeats.
struct Found {
    size_t entry;
    size_t repeats;
};
// What a piece of the search found, or that a record could not be got.
struct PieceFound {
    std::vector<Found> found;
    bool failed = false;
};

bool Refuses(const std::string& name, int32_t maxInterval, int32_t backtrack) {
    return name.empty() || maxInterval <= 0 || backtrack <= 0;
}

} // namespace

int32_t RemoveDuplicates(RecordInput& input, RecordSequence& sequence, int32_t maxTimeInterval,
                         int32_t backtrackRecords, std::vector<Change>& removed, ProgressPhase* phase) {
    removed.clear();
    const std::vector<uint64_t>& timestamps = sequence.timestamps;
    const std::vector<uint32_t>& records = sequence.records;
    const auto maxInterval = static_cast<uint64_t>(maxTimeInterval);
    const auto backtrack = static_cast<size_t>(backtrackRecords);
    // Most entries follow their predecessor by a frame period, far more than
    // the maximum interval: only the rare few closer than it get their
    // records compared, through the input.
    std::vector<Found> found;
    bool failed = false;
    ScanPlan plan;
    plan.pieceSize = static_cast<int64_t>(ScanPieceBytes / VideoRecordSize);
    plan.twoThreadsFrom = 2 * plan.pieceSize;
    ScanInPieces<PieceFound>(
        1, static_cast<int64_t>(sequence.Size()), plan,
        [&](int64_t begin, int64_t end) {
            PieceFound piece;
            for (auto i = static_cast<size_t>(begin); i < static_cast<size_t>(end); ++i) {
                if (TimestampDifference(timestamps[i], timestamps[i - 1]) >= maxInterval) continue;
                const uint8_t* current = input.Record(static_cast<int32_t>(records[i]));
                if (!current) {
                    piece.failed = true;
                    break;
                }
                for (size_t j = i > backtrack ? i - backtrack : 0; j < i; ++j) {
                    const uint8_t* candidate = input.Record(static_cast<int32_t>(records[j]));
                    if (!candidate) {
                        piece.failed = true;
                        break;
                    }
                    if (RecordsMatch(candidate, current)) {
                        piece.found.push_back({i, j});
                        break;
                    }
                }
                if (piece.failed) break;
            }
            return piece;
        },
        [&](PieceFound&& piece) {
            failed = failed || piece.failed;
            found.insert(found.end(), piece.found.begin(), piece.found.end());
        },
        [&](int64_t done) {
            if (phase) phase->SetPos(static_cast<int32_t>(1 + done));
        });
    if (failed) return -1;

    removed.reserve(found.size());
    for (const Found& f : found) {
        Change change;
        change.record = records[f.entry];
        change.relatedRecord = records[f.repeats];
        change.oldTimestamp = change.newTimestamp = timestamps[f.entry];
        change.relatedTimestamp = timestamps[f.repeats];
        removed.push_back(change);
    }
    // Drops exactly the entries found; one that merely shares a duplicate's
    // timestamp stays.
    size_t kept = 0;
    size_t next = 0;  // the next found entry to drop
    for (size_t i = 0; i < sequence.Size(); ++i) {
        if (next < found.size() && found[next].entry == i) {
            ++next;
            continue;
        }
        sequence.records[kept] = sequence.records[i];
        sequence.timestamps[kept] = sequence.timestamps[i];
        ++kept;
    }
    sequence.records.resize(kept);
    sequence.timestamps.resize(kept);
    return 0;
}

int32_t DuplicateRemoval::ProcessFile(std::string fileName, int32_t maxInterval, int32_t backtrack,
                                      int32_t& duplicatesFound) {
    // A refused call completes no file; everything else stays as it was.
    if (Refuses(fileName, maxInterval, backtrack)) {
        ForgetWrittenFiles();
        return -1;
    }
    SetParameters({maxInterval, backtrack});
    removed.clear();
    const int32_t status = RunOnFile(fileName);
    // The count is stored once the input was opened, also when a later step failed.
    if (Decided()) duplicatesFound = DuplicatesFound();
    return status;
}

bool DuplicateRemoval::Configure(const StepParameters& all) {
    if (!all.duplicates) return false;
    parameters = *all.duplicates;
    return true;
}

int32_t DuplicateRemoval::Check(const std::string& stepInput) {
    // Refused without a word.
    return Refuses(stepInput, parameters.maxTimeInterval, parameters.backtrackRecords) ? -1 : 0;
}

int32_t DuplicateRemoval::Decide(Recording& recording, ProgressPhase*) {
    removed.clear();
    ProgressPhase phase(Row().decidingCaption, recording.Count());
    if (recording.ReadOnce() != 0) return -1;
    return RemoveDuplicates(recording.Input(), recording.Sequence(), parameters.maxTimeInterval,
                            parameters.backtrackRecords, removed, &phase);
}

void DuplicateRemoval::Results(StepResult& result) const {
    result.count = DuplicatesFound();
    result.changes = removed;
}

} // namespace orvandel

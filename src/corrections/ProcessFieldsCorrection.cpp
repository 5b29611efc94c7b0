#include "corrections/ProcessFieldsCorrection.h"

#include <algorithm>
#include <array>

#include "datafile/Formats.h"

namespace orvandel {

namespace {

// Candidates lie 2 to this many entries after the entry they belong to.
constexpr size_t CandidateReach = 100;
// Entries kept ahead of the current one: more than CandidateReach + 1, a
// power of two.
constexpr size_t AheadSize = 128;
constexpr int BucketBits = 12;
constexpr size_t BucketCount = size_t{1} << BucketBits;

struct Ahead {
    uint64_t timestamp;
    uint32_t record;
    bool moved;
};

size_t Bucket(uint64_t timestamp) { return static_cast<size_t>((timestamp * 0x9E3779B97F4A7C15ull) >> (64 - BucketBits)); }

} // namespace

void CorrectFields(RecordSequence& sequence, int64_t fieldPeriod, std::vector<Change>& moved) {
    moved.clear();
    const size_t count = sequence.Size();
    const auto period = static_cast<uint64_t>(fieldPeriod);
    // Entries i to i + 100, taken out of the sequence before the output can
    // reach them: the output is written over the sequence in place, and runs
    // ahead of entry i by at most the entries moved back from further on.
    // Also how many of the entries after i fall in each bucket of
    // timestamps, so that the search is skipped when none can carry the
    // timestamp sought.
    std::array<Ahead, AheadSize> ahead{};
    std::array<uint16_t, BucketCount> inBucket{};
    size_t readAhead = 0;  // entries 0 to readAhead - 1 have been taken out
    size_t out = 0;        // entries written to the output

    const auto put = [&](const Ahead& entry, uint64_t timestamp) {
        sequence.records[out] = entry.record;
        sequence.timestamps[out] = timestamp;
        ++out;
    };
    for (size_t i = 0; i < count; ++i) {
        const size_t lastCandidate = std::min(i + CandidateReach, count - 1);
        for (; readAhead <= lastCandidate; ++readAhead) {
            Ahead& entry = ahead[readAhead % AheadSize];
            entry = {sequence.timestamps[readAhead], sequence.records[readAhead], false};
            ++inBucket[Bucket(entry.timestamp)];
        }
        const Ahead current = ahead[i % AheadSize];
        --inBucket[Bucket(current.timestamp)];
        if (current.moved) continue;
        put(current, current.timestamp);

        // Differences and the new stamp wrap around in 64 bits.
        const uint64_t timestamp = current.timestamp;
        if (inBucket[Bucket(timestamp + period)] == 0) continue;
        for (size_t j = i + 2; j <= lastCandidate; ++j) {
            Ahead& candidate = ahead[j % AheadSize];
            if (TimestampDifference(candidate.timestamp, timestamp) != period || candidate.moved) continue;
            Change change;
            change.record = candidate.record;
            change.relatedRecord = current.record;
            change.position = static_cast<int64_t>(out);
            change.oldTimestamp = candidate.timestamp;
            change.newTimestamp = timestamp + 1;
            change.relatedTimestamp = timestamp;
            moved.push_back(change);
            put(candidate, timestamp + 1);
            candidate.moved = true;
            break;
        }
    }
    sequence.records.resize(out);
    sequence.timestamps.resize(out);
}

int32_t ProcessFieldsCorrection::ProcessFile(std::string fileName, int64_t period, int32_t& fieldsCorrected) {
    SetFieldPeriod(period);
    fieldsCorrected = 0;
    moved.clear();
    const int32_t status = RunOnFile(fileName);
    fieldsCorrected = FieldsCorrected();
    return status;
}

bool ProcessFieldsCorrection::Configure(const StepParameters& parameters) {
    if (!parameters.fields) return false;
    fieldPeriod = FieldPeriod(parameters.fields->standard);
    return true;
}

int32_t ProcessFieldsCorrection::Decide(Recording& recording, ProgressPhase*) {
    moved.clear();
    if (recording.ReadOnce() != 0) return -1;
    CorrectFields(recording.Sequence(), fieldPeriod, moved);
    return 0;
}

void ProcessFieldsCorrection::Results(StepResult& result) const {
    result.count = FieldsCorrected();
    result.changes = moved;
}

} // namespace orvandel

#include "corrections/ProcessFieldsCorrection.h"

#include <algorithm>
#include <array>

#include "corrections/CorrectionFrame.h"
#include "datafile/Formats.h"

namespace orvandel {

namespace {

constexpr char Caption[] = "Process Fields Correction - Phase 1 of 1";
constexpr char WriteFailure[] =
    "Error Writing File in WriteRecord() in the ProcessFieldsCorrection class , Error = ";
// Candidates lie 2 to this many records after the record they belong to.
constexpr int64_t CandidateReach = 100;
// Records kept ahead of the current one: more than CandidateReach + 1.
constexpr size_t AheadSize = 128;
constexpr int BucketBits = 12;
constexpr size_t BucketCount = size_t{1} << BucketBits;

struct Ahead {
    uint64_t timestamp;
    const uint8_t* record;
};

size_t Bucket(uint64_t timestamp) { return static_cast<size_t>((timestamp * 0x9E3779B97F4A7C15ull) >> (64 - BucketBits)); }

uint64_t TimestampBits(const uint8_t* record) {
    return static_cast<uint64_t>(ReadTimestamp(record, RecordTimestampOffset));
}

} // namespace

ProcessFieldsCorrection::ProcessFieldsCorrection() = default;
ProcessFieldsCorrection::~ProcessFieldsCorrection() = default;

int32_t ProcessFieldsCorrection::ProcessFile(std::string fileName, int64_t period,
                                             int32_t& fieldsCorrected) {
    framePeriod = period;
    fieldsCorrected = 0;
    videoFileName = MakeOutputName(fileName, FieldsVideoSuffix);
    writtenFiles.clear();

    InputSource input(dataFile);
    if (input.Open(fileName) != 0) return -1;
    fieldsCorrectedCount = 0;

    // Each step has reported its own failure; a failed step ends the run and
    // the unfinished file is dropped.
    const int32_t status = WriteVideoFileRecordByRecord(
        input, videoFileName, WriteFailure,
        [&](VideoFileWriter& writer) { return CorrectFields(input, writer); }, writtenFiles);
    input.Close();

    fieldsCorrected = fieldsCorrectedCount;
    return status == 0 ? 0 : -1;
}

int32_t ProcessFieldsCorrection::CorrectFields(InputSource& input, VideoFileWriter& writer) {
    const int32_t numRecords = input.NumRecords();
    ProgressPhase phase(Caption, numRecords);
    // Per record: 1 once it has been written behind its partner.
    std::vector<uint8_t> moved(numRecords > 0 ? static_cast<size_t>(numRecords) : 0, 0);
    const uint64_t period = static_cast<uint64_t>(framePeriod);
    // Records i to i + 100, each got once from the input with its timestamp,
    // so that the search compares timestamps in one small array instead of
    // fetching up to 99 records for every record; and how many of the
    // records after i fall in each bucket of timestamps, so that the search
    // is skipped when none can carry the one looked for.
    std::array<Ahead, AheadSize> ahead{};
    std::array<uint16_t, BucketCount> inBucket{};
    int64_t readAhead = 0;  // records 0 to readAhead - 1 have been got

    for (int32_t i = 0; i < numRecords; ++i) {
        phase.SetPos(i);
        const int64_t lastCandidate = std::min<int64_t>(int64_t{i} + CandidateReach, numRecords - 1);
        for (; readAhead <= lastCandidate; ++readAhead) {
            const uint8_t* next = input.Record(static_cast<int32_t>(readAhead));
            if (!next) return -1;
            Ahead& entry = ahead[static_cast<size_t>(readAhead) % AheadSize];
            entry = {TimestampBits(next), next};
            ++inBucket[Bucket(entry.timestamp)];
        }
        const Ahead& current = ahead[static_cast<size_t>(i) % AheadSize];
        --inBucket[Bucket(current.timestamp)];
        if (moved[static_cast<size_t>(i)]) continue;
        if (writer.WriteRecord(current.record) != 0) return -1;

        // Differences and the new stamp wrap around in 64 bits.
        const uint64_t timestamp = current.timestamp;
        if (inBucket[Bucket(timestamp + period)] == 0) continue;
        for (int64_t j = int64_t{i} + 2; j <= lastCandidate; ++j) {
            const Ahead& candidate = ahead[static_cast<size_t>(j) % AheadSize];
            if (candidate.timestamp - timestamp != period) continue;
            if (moved[static_cast<size_t>(j)]) continue;
            ++fieldsCorrectedCount;
            if (writer.WriteRecord(candidate.record, static_cast<int64_t>(timestamp + 1)) != 0) return -1;
            moved[static_cast<size_t>(j)] = 1;
            break;
        }
    }
    return 0;
}

} // namespace orvandel

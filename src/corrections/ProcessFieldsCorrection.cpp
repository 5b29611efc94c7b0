#include "corrections/ProcessFieldsCorrection.h"

#include <algorithm>

#include "corrections/CorrectionFrame.h"
#include "datafile/Formats.h"

namespace orvandel {

namespace {

constexpr char Caption[] = "Process Fields Correction - Phase 1 of 1";
constexpr char WriteFailure[] =
    "Error Writing File in WriteRecord() in the ProcessFieldsCorrection class , Error = ";
// Candidates lie 2 to this many records after the record they belong to.
constexpr int64_t CandidateReach = 100;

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
    VideoFileWriter writer(WriteFailure);
    int32_t status = writer.Open(videoFileName, input);
    if (status == 0) status = CorrectFields(input, writer);
    if (status == 0)
        status = writer.Close(writtenFiles);
    else
        writer.Abandon();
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

    for (int32_t i = 0; i < numRecords; ++i) {
        phase.SetPos(i);
        const uint8_t* record = input.Record(i);
        if (!record) return -1;
        if (moved[static_cast<size_t>(i)]) continue;
        if (writer.WriteRecord(record) != 0) return -1;

        const uint64_t timestamp = TimestampBits(record);
        const int64_t lastCandidate = std::min<int64_t>(int64_t{i} + CandidateReach, numRecords - 1);
        for (int64_t j = int64_t{i} + 2; j <= lastCandidate; ++j) {
            const uint8_t* candidate = input.Record(static_cast<int32_t>(j));
            if (!candidate) return -1;
            if (moved[static_cast<size_t>(j)]) continue;
            // Differences and the new stamp wrap around in 64 bits.
            if (TimestampBits(candidate) - timestamp != period) continue;
            ++fieldsCorrectedCount;
            if (writer.WriteRecord(candidate, static_cast<int64_t>(timestamp + 1)) != 0) return -1;
            moved[static_cast<size_t>(j)] = 1;
            break;
        }
    }
    return 0;
}

} // namespace orvandel

#include "corrections/RecordOrderCorrection.h"

#include "corrections/CorrectionFrame.h"
#include "datafile/Formats.h"

namespace orvandel {

namespace {

constexpr char PhaseCaption[] = "Record Order Correction - Phase 1 of 1";
constexpr char VideoWriteFailure[] =
    "Error Writing File in WriteRecord() in the RecordOrderCorrection class, Error = ";
constexpr char OriginalPrefix[] = "Original Timestamp that was modified Event for time ";
constexpr char OriginalOpenFailure[] =
    "Error; Event file could not be opened for writing in WriteEventFileOriginalTS().";
constexpr char OriginalWriteFailure[] = "Error Writing Event File in WriteEventFileOriginalTS(), Error = ";
constexpr char ModifiedPrefix[] = "Modified Timestamp Event for time ";
constexpr char ModifiedOpenFailure[] =
    "Error; Event file could not be opened for writing in WriteEventFileModifiedTS().";
constexpr char ModifiedWriteFailure[] = "Error Writing Event File in WriteEventFileModifiedTS(), Error = ";

uint64_t TimestampBits(const uint8_t* record) {
    return static_cast<uint64_t>(ReadTimestamp(record, RecordTimestampOffset));
}

} // namespace

RecordOrderCorrection::RecordOrderCorrection() = default;
RecordOrderCorrection::~RecordOrderCorrection() = default;

int32_t RecordOrderCorrection::ProcessFile(std::string fileName, int32_t& outOfOrderCount) {
    outOfOrderCount = 0;
    writtenFiles.clear();
    videoFileName = MakeOutputName(fileName, OrderVideoSuffix);
    originalEventFileName = MakeOutputName(fileName, OrderOriginalEventSuffix);
    modifiedEventFileName = MakeOutputName(fileName, OrderModifiedEventSuffix);

    InputSource input(dataFile);
    if (input.Open(fileName) != 0) return -1;

    int32_t status = WriteVideoFileRecordByRecord(
        input, videoFileName, VideoWriteFailure,
        [&](VideoFileWriter& writer) { return CorrectRecordOrder(input, writer); }, writtenFiles);
    // The input is closed before the event files are written.
    input.Close();
    if (status == 0) status = WriteEventFileOriginalTS();
    if (status == 0) status = WriteEventFileModifiedTS();

    outOfOrderCount = static_cast<int32_t>(originalTSList.size());
    return status == 0 ? 0 : -1;
}

int32_t RecordOrderCorrection::CorrectRecordOrder(InputSource& input, VideoFileWriter& writer) {
    const int32_t recordCount = input.NumRecords();
    originalTSList.clear();
    modifiedTSList.clear();
    ProgressPhase phase(PhaseCaption, recordCount);

    const uint8_t* record = input.Record(0);
    if (!record) return -1;
    if (writer.WriteRecord(record) != 0) return -1;
    // The timestamp of the previous record as written.
    uint64_t previous = TimestampBits(record);

    for (int32_t i = 1; i < recordCount; ++i) {
        phase.SetPos(i);
        record = input.Record(i);
        if (!record) return -1;
        const uint64_t current = TimestampBits(record);
        // Wrapping difference, read as signed.
        const auto difference = static_cast<int64_t>(current - previous);
        int32_t status;
        if (difference < 0) {
            const uint64_t stamp = previous + 1;
            originalTSList.push_back(current);
            modifiedTSList.push_back(stamp);
            status = writer.WriteRecord(record, static_cast<int64_t>(stamp));
            previous = stamp;
        } else {
            status = writer.WriteRecord(record);
            previous = current;
        }
        if (status != 0) return -1;
    }
    return 0;
}

int32_t RecordOrderCorrection::WriteEventFileOriginalTS() {
    return WriteEventFile(originalEventFileName, originalTSList, originalTSList, OriginalPrefix,
                          OriginalOpenFailure, OriginalWriteFailure, writtenFiles);
}

int32_t RecordOrderCorrection::WriteEventFileModifiedTS() {
    return WriteEventFile(modifiedEventFileName, modifiedTSList, modifiedTSList, ModifiedPrefix,
                          ModifiedOpenFailure, ModifiedWriteFailure, writtenFiles);
}

} // namespace orvandel

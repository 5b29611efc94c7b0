#include "corrections/DuplicateRemoval.h"

#include <cstring>

#include "corrections/CorrectionFrame.h"
#include "datafile/Formats.h"

namespace orvandel {

namespace {

constexpr char SearchCaption[] = "Duplicate Record Removal - Phase 1 of 2 - Searching for duplicates";
constexpr char WriteCaption[] = "Duplicate Record Removal - Phase 2 of 2 - Writing new Video File";
constexpr char EventPrefix[] = "Duplicate Event for time ";
constexpr char EventOpenFailure[] =
    "Error; Event file could not be opened for writing in WriteEventFileForDuplicates().";
constexpr char EventWriteFailure[] =
    "Error Writing Event File in WriteEventFileForDuplicates(), Error = ";
constexpr char VideoWriteFailure[] =
    "Error Writing File in WriteNewVideoFile() in the DuplicateRemoval class, Error = ";

uint64_t TimestampBits(const uint8_t* record) {
    return static_cast<uint64_t>(ReadTimestamp(record, RecordTimestampOffset));
}

} // namespace

DuplicateRemoval::DuplicateRemoval() = default;
DuplicateRemoval::~DuplicateRemoval() = default;

int32_t DuplicateRemoval::ProcessFile(std::string fileName, int32_t maxInterval, int32_t backtrack,
                                      int32_t& duplicatesFound) {
    // A refused call completes no file; everything else stays as it was.
    writtenFiles.clear();
    if (fileName.empty() || maxInterval <= 0 || backtrack <= 0) return -1;

    maxTimeInterval = maxInterval;
    backtrackRecords = backtrack;
    eventFileName = MakeOutputName(fileName, DuplicateEventSuffix);
    videoFileName = MakeOutputName(fileName, DuplicateVideoSuffix);

    InputSource input(dataFile);
    if (input.Open(fileName) != 0) return -1;

    // Each step has reported its own failure; a failed step ends the run.
    int32_t status = SearchForDuplicates(input);
    if (status == 0) status = WriteEventFileForDuplicates();
    if (status == 0) status = WriteNewVideoFile(input);
    input.Close();

    duplicatesFound = static_cast<int32_t>(duplicateTimestamps.size());
    return status == 0 ? 0 : -1;
}

int32_t DuplicateRemoval::SearchForDuplicates(InputSource& input) {
    const int32_t numRecords = input.NumRecords();
    ProgressPhase phase(SearchCaption, numRecords);
    duplicateTimestamps.clear();
    matchedTimestamps.clear();
    isDuplicate.assign(numRecords > 0 ? static_cast<size_t>(numRecords) : 0, 0);

    const uint8_t* previous = input.Record(0);
    if (!previous) return -1;
    const uint64_t maxInterval = static_cast<uint64_t>(maxTimeInterval);
    for (int32_t i = 1; i < numRecords; ++i) {
        phase.SetPos(i);
        const uint8_t* current = input.Record(i);
        if (!current) return -1;
        // Read unsigned: a record stamped before its predecessor gives a huge
        // difference and is not examined.
        const uint64_t difference = TimestampBits(current) - TimestampBits(previous);
        if (difference < maxInterval) {
            const int32_t first = i - backtrackRecords > 0 ? i - backtrackRecords : 0;
            if (FindEarlierDuplicate(input, first, i - 1, i, current) < 0) return -1;
        }
        previous = current;
    }
    return 0;
}

int32_t DuplicateRemoval::FindEarlierDuplicate(InputSource& input, int32_t first, int32_t last,
                                               int32_t currentIndex, const uint8_t* current) {
    for (int32_t j = first; j <= last; ++j) {
        const uint8_t* candidate = input.Record(j);
        if (!candidate) return -1;
        if (RecordsMatch(candidate, current)) {
            duplicateTimestamps.push_back(TimestampBits(current));
            matchedTimestamps.push_back(TimestampBits(candidate));
            isDuplicate[static_cast<size_t>(currentIndex)] = 1;
            return 1;
        }
    }
    return 0;
}

bool DuplicateRemoval::RecordsMatch(const uint8_t* a, const uint8_t* b) {
    constexpr size_t afterTimestamp = RecordTimestampOffset + 8;
    return std::memcmp(a, b, RecordTimestampOffset) == 0 &&
           std::memcmp(a + afterTimestamp, b + afterTimestamp, VideoRecordSize - afterTimestamp) == 0;
}

int32_t DuplicateRemoval::WriteEventFileForDuplicates() {
    return WriteEventFile(eventFileName, duplicateTimestamps, matchedTimestamps, EventPrefix,
                          EventOpenFailure, EventWriteFailure, writtenFiles) == 0
               ? 0
               : -1;
}

int32_t DuplicateRemoval::WriteNewVideoFile(InputSource& input) {
    // Drops exactly the records the search found; a record that merely shares
    // a duplicate's timestamp stays.
    const RecordRule rule = [this](int32_t index, const uint8_t*) {
        RecordChoice choice;
        const size_t at = static_cast<size_t>(index);
        choice.keep = at >= isDuplicate.size() || isDuplicate[at] == 0;
        return choice;
    };
    return orvandel::WriteNewVideoFile(input, videoFileName, WriteCaption, VideoWriteFailure, rule,
                                       writtenFiles) == 0
               ? 0
               : -1;
}

} // namespace orvandel

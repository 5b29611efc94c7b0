#include "corrections/DuplicateRemoval.h"

#include <cstring>
#include <map>
#include <mutex>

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
    if (!input.Record(0)) return -1;

    // The pieces of the search run in two halves at once; each lists what it
    // found on its own, and the lists are joined in file order afterwards.
    struct Found {
        std::vector<uint64_t> duplicates;
        std::vector<uint64_t> matched;
    };
    std::map<int32_t, Found> foundByPiece;
    std::mutex foundMutex;
    const uint64_t maxInterval = static_cast<uint64_t>(maxTimeInterval);
    const int32_t backtrack = backtrackRecords;
    const auto search = [&](const uint8_t* records, int32_t begin, int32_t end) {
        Found found;
        for (int32_t i = begin; i < end; ++i) {
            const uint8_t* current = records + static_cast<ptrdiff_t>(i) * VideoRecordSize;
            const uint8_t* previous = current - VideoRecordSize;
            // Read unsigned: a record stamped before its predecessor gives a
            // huge difference and is not examined.
            const uint64_t difference = TimestampBits(current) - TimestampBits(previous);
            if (difference >= maxInterval) continue;
            const int32_t first = i - backtrack > 0 ? i - backtrack : 0;
            if (const uint8_t* match = FindEarlierDuplicate(records, first, i - 1, current)) {
                found.duplicates.push_back(TimestampBits(current));
                found.matched.push_back(TimestampBits(match));
                isDuplicate[static_cast<size_t>(i)] = 1;
            }
        }
        std::lock_guard<std::mutex> guard(foundMutex);
        foundByPiece[begin] = std::move(found);
    };
    if (input.ScanInHalves(1, search, &phase) != 0) return -1;
    for (const auto& [begin, found] : foundByPiece) {
        duplicateTimestamps.insert(duplicateTimestamps.end(), found.duplicates.begin(), found.duplicates.end());
        matchedTimestamps.insert(matchedTimestamps.end(), found.matched.begin(), found.matched.end());
    }
    return 0;
}

const uint8_t* DuplicateRemoval::FindEarlierDuplicate(const uint8_t* records, int32_t first, int32_t last,
                                                      const uint8_t* current) {
    for (int32_t j = first; j <= last; ++j) {
        const uint8_t* candidate = records + static_cast<ptrdiff_t>(j) * VideoRecordSize;
        if (RecordsMatch(candidate, current)) return candidate;
    }
    return nullptr;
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

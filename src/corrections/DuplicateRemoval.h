// Duplicate record removal: finds records that repeat the content of a
// recent earlier record under a new timestamp, writes a new video file
// without them and logs each one in an event file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace orvandel {

class InputSource;

class DuplicateRemoval {
public:
    DuplicateRemoval();
    virtual ~DuplicateRemoval();

    // 0 when the run completed; -1 when it was refused (empty name, a
    // parameter of 0 or less: nothing shown, no name, parameter or result
    // changed, no file written) or failed.
    int32_t ProcessFile(std::string fileName, int32_t maxTimeInterval, int32_t backtrackRecords,
                        int32_t& duplicatesFound);
    std::string GetNewVideoFileName() const { return videoFileName; }
    // Files the last run completed, in the order written.
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

private:
    // Phase 1: fills the two timestamp lists and the per-record flags. 0 or -1.
    int32_t SearchForDuplicates(InputSource& input);
    // Searches records first..last (record i at records + i *
    // VideoRecordSize) for one that `current` repeats; the earliest match
    // wins. Its address, or nullptr when none.
    static const uint8_t* FindEarlierDuplicate(const uint8_t* records, int32_t first, int32_t last,
                                               const uint8_t* current);
    // Equal in every byte apart from the timestamp field.
    static bool RecordsMatch(const uint8_t* a, const uint8_t* b);
    int32_t WriteEventFileForDuplicates();
    // Phase 2: every record that was not found as a duplicate, in file order.
    int32_t WriteNewVideoFile(InputSource& input);

    DataFile dataFile;
    int32_t maxTimeInterval = 5000;
    int32_t backtrackRecords = 120;
    std::string eventFileName;
    std::string videoFileName;
    std::vector<uint64_t> duplicateTimestamps;
    std::vector<uint64_t> matchedTimestamps;
    // Per record of the input: 1 when the search found it as a duplicate.
    std::vector<uint8_t> isDuplicate;
    std::vector<std::string> writtenFiles;
};

} // namespace orvandel

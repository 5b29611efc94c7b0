// Duplicate record removal: finds records that repeat the content of a
// recent earlier record under a new timestamp, writes a new video file
// without them and logs each one in an event file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace orvandel {

class DuplicateRemoval {
public:
    DuplicateRemoval();
    virtual ~DuplicateRemoval();

    // 0 when the run completed; -1 when it was refused (empty name, a
    // parameter of 0 or less: nothing shown, nothing changed) or failed.
    int32_t ProcessFile(std::string fileName, int32_t maxTimeInterval, int32_t backtrackRecords,
                        int32_t& duplicatesFound);
    std::string GetNewVideoFileName() const { return videoFileName; }
    // Files the last run completed, in the order written.
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

private:
    DataFile dataFile;
    int32_t maxTimeInterval = 5000;
    int32_t backtrackRecords = 120;
    std::string eventFileName;
    std::string videoFileName;
    std::vector<uint64_t> duplicateTimestamps;
    std::vector<uint64_t> matchedTimestamps;
    std::vector<std::string> writtenFiles;
};

} // namespace orvandel

// Record order correction: makes the timestamps non-decreasing without
// moving, dropping or adding a record, and logs every replaced timestamp and
// its replacement in two event files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace orvandel {

class RecordOrderCorrection {
public:
    RecordOrderCorrection();
    virtual ~RecordOrderCorrection();

    int32_t ProcessFile(std::string fileName, int32_t& outOfOrderCount);
    std::string GetNewVideoFileName() const { return videoFileName; }
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

private:
    DataFile dataFile;
    std::string videoFileName;
    std::string originalEventFileName;
    std::string modifiedEventFileName;
    std::vector<uint64_t> originalTSList;
    std::vector<uint64_t> modifiedTSList;
    std::vector<std::string> writtenFiles;
};

} // namespace orvandel

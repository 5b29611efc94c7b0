// Process fields correction: a record lying 2 to 100 records after another
// while its timestamp is exactly one frame period later is moved to directly
// behind that record and restamped 1 microsecond after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace orvandel {

class InputSource;
class VideoFileWriter;

class ProcessFieldsCorrection {
public:
    ProcessFieldsCorrection();
    virtual ~ProcessFieldsCorrection();

    int32_t ProcessFile(std::string fileName, int64_t framePeriod, int32_t& fieldsCorrected);
    std::string GetNewVideoFileName() const { return videoFileName; }
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

private:
    // The one phase: hands every record to `writer`, moved ones behind their
    // partner. 0, or -1 when a record could not be got or a write failed
    // (already reported).
    int32_t CorrectFields(InputSource& input, VideoFileWriter& writer);

    DataFile dataFile;
    int64_t framePeriod = 16675;
    std::string videoFileName;
    int32_t fieldsCorrectedCount = 0;
    std::vector<std::string> writtenFiles;
};

} // namespace orvandel

// Record order correction: makes the timestamps non-decreasing without
// moving, dropping or adding a record, and logs every replaced timestamp and
// its replacement in two event files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace orvandel {

class InputSource;
class VideoFileWriter;

class RecordOrderCorrection {
public:
    RecordOrderCorrection();
    virtual ~RecordOrderCorrection();

    // Writes the new video file, then the event file of original timestamps,
    // then that of modified timestamps; a failure stops the run there (the
    // files completed before it stay). 0, or -1 when the input cannot be
    // opened or a step failed; `outOfOrderCount` receives the number of
    // re-stamped records (so far, on a failure).
    int32_t ProcessFile(std::string fileName, int32_t& outOfOrderCount);
    std::string GetNewVideoFileName() const { return videoFileName; }
    // Files the last run completed, in the order written.
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

private:
    // The only phase: hands every record to `writer`, re-stamping each one
    // that lies before the record written just before it. 0 or -1 (reported).
    int32_t CorrectRecordOrder(InputSource& input, VideoFileWriter& writer);
    int32_t WriteEventFileOriginalTS();
    int32_t WriteEventFileModifiedTS();

    DataFile dataFile;
    std::string videoFileName;
    std::string originalEventFileName;
    std::string modifiedEventFileName;
    std::vector<uint64_t> originalTSList;
    std::vector<uint64_t> modifiedTSList;
    std::vector<std::string> writtenFiles;
};

} // namespace orvandel

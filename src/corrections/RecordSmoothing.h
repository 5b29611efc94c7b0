// Record smoothing, with binning (RecordSmoothing) and without
// (RecordSmoothingNoBins): evenly spaced timestamps from a frame period that
// is calculated from the file or given by the user.
//
// Both compute the whole list of new timestamps first (8 bytes per record),
// then write the new video file with it. A run is refused, with a message and
// before any file is written, when the frame period cannot be used or a new
// timestamp would lie before time zero or outside 64 bits; a refused run
// leaves `frameRate` as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace orvandel {

class InputSource;

// The frame period smoothing calculates: the mean interval between successive
// timestamps, counting only intervals 0 <= d < 500000 (d as an unsigned
// wrapping difference, so a record earlier than its predecessor does not
// count). Not a number when none counts.
double CalculateFramePeriod(std::span<const uint64_t> timestamps);

class RecordSmoothing {
public:
    RecordSmoothing();
    virtual ~RecordSmoothing();

    // `frameRate` is a frame period in microseconds: the period to use when
    // `overrideFrameRate` is true; on a status of 0 it holds the period used.
    // -1 when the input cannot be opened, the run was refused (`frameRate`
    // left as it was) or a file operation failed after the period was set
    // (`frameRate` holds it, no new video file was left).
    int32_t ProcessFile(std::string fileName, double& frameRate, bool overrideFrameRate);
    std::string GetNewVideoFileName() const { return videoFileName; }
    // Files the last run completed: the new video file, or none.
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

private:
    DataFile dataFile;
    std::string videoFileName;
    std::vector<uint64_t> modifiedTimestampList;  // during a run only
    double framePeriod = 16675.0;
    std::vector<std::string> writtenFiles;
};

// As RecordSmoothing, but a record moves only when it lies less than one
// period before the new timestamp of the record after it.
class RecordSmoothingNoBins {
public:
    RecordSmoothingNoBins();
    virtual ~RecordSmoothingNoBins();

    int32_t ProcessFile(std::string fileName, double& frameRate, bool overrideFrameRate);
    std::string GetNewVideoFileName() const { return videoFileName; }
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

private:
    DataFile dataFile;
    std::string videoFileName;
    std::vector<uint64_t> modifiedTimestampList;
    double framePeriod = 16675.0;
    std::vector<std::string> writtenFiles;
};

} // namespace orvandel

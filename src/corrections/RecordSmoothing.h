// Record smoothing, with binning (RecordSmoothing) and without
// (RecordSmoothingNoBins): evenly spaced timestamps from a frame period that
// is calculated from the file or given by the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace orvandel {

class RecordSmoothing {
public:
    RecordSmoothing();
    virtual ~RecordSmoothing();

    // `frameRate` is a frame period in microseconds: the period to use when
    // `overrideFrameRate` is true; on a status of 0 it holds the period used.
    int32_t ProcessFile(std::string fileName, double& frameRate, bool overrideFrameRate);
    std::string GetNewVideoFileName() const { return videoFileName; }
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

private:
    DataFile dataFile;
    std::string videoFileName;
    double framePeriod = 16675.0;
    std::vector<std::string> writtenFiles;
};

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
    double framePeriod = 16675.0;
    std::vector<std::string> writtenFiles;
};

} // namespace orvandel

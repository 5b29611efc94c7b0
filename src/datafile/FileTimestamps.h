// Every record's timestamp of one record file, read the way the corrections
// open their input. `info`, the interval plots and the window's chart read
// files through this one function, so that a file that cannot be read gives
// the same messages everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvandel {

struct FileTimestamps {
    int32_t fileType = 0;  // the kind code (FileTypeQvt, FileTypeQev, ...)
    bool hasHeader = false;
    std::vector<int64_t> timestamps;  // one per record, in file order
};

// Opens `fileName` as a data source and reads the timestamp of each record.
// False after the data file layer has reported why it could not.
bool ReadFileTimestamps(const std::string& fileName, FileTimestamps& result);

} // namespace orvandel

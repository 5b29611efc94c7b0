/*
 * Opens one file as a data source, takes its kind, header flag and every record's timestamp from
 * the last source, and gives them back only when the file stayed unchanged throughout.
 */
#include "datafile/FileTimestamps.h"

#include <algorithm>

#include "datafile/DataFile.h"
#include "platform/Message.h"

namespace orvandel {

bool ReadFileTimestamps(const std::string& fileName, FileTimestamps& result) {
    result = FileTimestamps{};
    DataFile dataFile;
    if (dataFile.Open(fileName) != 0) return false;
    // The last source is the one read.
    const int32_t source = dataFile.GetNumSources() - 1;
    if (dataFile.GetFileType(source, result.fileType) != 0) {
        ShowMessage(fileName + ": the kind of the file could not be read");
        return false;
    }
    result.hasHeader = dataFile.HasHeader(source);
    const int32_t count = dataFile.GetNumRecords(source);
    // A negative count sizes the vector to zero instead of wrapping to a huge size.
    result.timestamps.resize(static_cast<size_t>(std::max(count, 0)));
    if (dataFile.GetTimestamps(0, count, source, result.timestamps.data()) != 0) {
        ShowMessage(fileName + ": the records could not be read");
        result.timestamps.clear();
        return false;
    }
    // Checked only after the read, since a file shortened or rewritten meanwhile makes the
    // timestamps already read unreliable.
    if (dataFile.Changed(source)) {
        ShowMessage(fileName + ": the file changed while it was being read (another program shortened or rewrote it)");
        result.timestamps.clear();
        return false;
    }
    return true;
}

} // namespace orvandel

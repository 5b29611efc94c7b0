// The design's interface of the data file object beyond the engine's path:
// sources by name, records by time through the sparse time index, header
// values, the time range and the configuration file of source names.
#include "datafile/DataFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/File.h"
#include "platform/Message.h"

namespace orvandel {

namespace {

constexpr char InvalidSourceText[] = "Attempting to display invalid data source; Data source index = ";
constexpr char ReadConfigText[] = "Unable to read data source information from configuration file";

// Time index: one entry per this many records, at most MaxIndexSteps + 1
// entries, and never fewer than 2.
constexpr int32_t RecordsPerIndexEntry = 100;
constexpr int32_t MaxIndexSteps = 10000;

// The status for a file exception: its OS error code, or ErrFailed should it
// carry none, so that a failure is never returned as success.
int32_t StatusOf(const FileException& exception) {
    return exception.OsError() != 0 ? exception.OsError() : ErrFailed;
}

// Writes the value as four bytes, lowest first: 258 gives 02 01 00 00.
void PutInt32(uint8_t* bytes, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The inverse of PutInt32: bytes 3 down to 0 are shifted in, so 02 01 00 00 gives 258 whatever the
// host's byte order.
int32_t GetInt32(const uint8_t* bytes) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[i];
    return static_cast<int32_t>(bits);
}

} // namespace

int32_t DataFile::EnsureTimeIndex(const Source& source) {
    // The index is built once and reused after that; the member is mutable, so const readers can
    // build it.
    if (source.index) return 0;
    RecordBuffer& buffer = *source.buffer;
    const int32_t numRecords = buffer.NumRecords();
    // Examples: 50 records give 0 + 1, raised to 2 entries; 250 records give 3 entries; 5,000,000
    // records give min(50000, 10000) + 1 = 10001 entries.
    const int32_t count = std::max(std::min(numRecords / RecordsPerIndexEntry, MaxIndexSteps) + 1, 2);
    std::unique_ptr<TimeIndex> index;
    // A failed allocation returns ErrNotLoaded and leaves no index, so a later call tries again.
    try {
        index = std::make_unique<TimeIndex>();
        index->timestamps.assign(static_cast<size_t>(count), 0);
        index->records.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        return ErrNotLoaded;
    }
    auto setEntry = [&](int32_t entry, int32_t recordIndex) -> int32_t {
        const uint8_t* record = nullptr;
        if (int32_t status = buffer.GetRecordPointer(record, recordIndex)) return status;
        index->records[entry] = recordIndex;
        index->timestamps[entry] = buffer.ReadTimestampOf(record);
        return 0;
    };
    // entry * step < numRecords, so no entry lies past the last record.
    const int32_t step = numRecords / (count - 1);
    for (int32_t entry = 0; entry < count - 1; ++entry)
        if (int32_t status = setEntry(entry, entry * step)) return status;
    if (int32_t status = setEntry(count - 1, numRecords - 1)) return status;
    // The index is stored only after every entry was read, so a failed build leaves no partial
    // index behind.
    source.index = std::move(index);
    return 0;
}

int32_t DataFile::FindSource(const std::string& fileName, int32_t& sourceIndex) const {
    for (int32_t i = 0; i < sourceCount; ++i) {
        // The match is on the exact string, and the lowest index with that name wins.
        if (sources[i].fileName == fileName) {
            sourceIndex = i;
            return 0;
        }
    }
    sourceIndex = -1;
    return ErrFailed;
}

int32_t DataFile::GetFileName(int32_t sourceIndex, std::string& fileName) const {
    if (!InRange(sourceIndex)) return ErrNoSuchSource;
    fileName = sources[sourceIndex].fileName;
    return 0;
}

int32_t DataFile::GetRecordAtTime(int64_t timestamp, int32_t sourceIndex, const uint8_t*& record,
                                  int32_t& recordIndex) {
    if (!InRange(sourceIndex)) {
        ReportMessage(InvalidSourceText, sourceIndex);
        return ErrInvalidRequest;
    }
    Source& source = sources[sourceIndex];
    if (int32_t status = EnsureTimeIndex(source)) return status;
    RecordBuffer& buffer = *source.buffer;
    const std::vector<int64_t>& times = source.index->timestamps;
    const std::vector<int32_t>& records = source.index->records;
    const size_t count = times.size();

    // A timestamp before the first entry clamps to record 0, and one after the last entry clamps
    // to the last record.
    if (timestamp <= times[0]) {
        recordIndex = 0;
        return buffer.GetRecordPointer(record, 0);
    }
    if (timestamp >= times[count - 1]) {
        recordIndex = buffer.NumRecords() - 1;
        return buffer.GetRecordPointer(record, recordIndex);
    }
    // The first index entry after the timestamp bounds the interval to scan.
    size_t upper = 1;
    while (upper < count - 1 && times[upper] <= timestamp) ++upper;
    // The scan runs from the entry before the bounding one and stops at the first record later
    // than the timestamp. Example: entries at records 0, 125 and 249 with times 10, 20 and 30, and
    // timestamp 25, give upper 2 and scan records 125..249.
    int32_t next = records[upper - 1];
    for (; next <= records[upper]; ++next) {
        const uint8_t* candidate = nullptr;
        if (int32_t status = buffer.GetRecordPointer(candidate, next)) return status;
        if (buffer.TimestampOf(candidate) > timestamp) break;
    }
    // Record records[upper - 1] is not above the timestamp, so next >= 1 here;
    // the guard holds even if the file changed under its index.
    recordIndex = std::max(next - 1, 0);
    return buffer.GetRecordPointer(record, recordIndex);
}

int32_t DataFile::GetHeaderValue(int32_t sourceIndex, const std::string& keyword, std::string& value) const {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    // The keyword lookup is left to the source's buffer, and its status is returned.
    return sources[sourceIndex].buffer->FindHeaderValue(keyword, value);
}

void DataFile::GetTimeRange(int64_t& first, int64_t& last) const {
    if (sourceCount == 0) {
        first = 1;
        last = 1000000;
        return;
    }
    // `first` starts at the largest int64 and `last` at 0, so each indexed source can only widen
    // the range; if no source can be indexed they stay that way.
    first = std::numeric_limits<int64_t>::max();
    last = 0;
    for (int32_t i = 0; i < sourceCount; ++i) {
        if (EnsureTimeIndex(sources[i]) != 0) continue;
        const std::vector<int64_t>& times = sources[i].index->timestamps;
        // The first and last entries are record 0 and the last record, so these are each source's
        // first and last timestamps.
        first = std::min(first, times.front());
        last = std::max(last, times.back());
    }
}

int32_t DataFile::LoadSources(File& configFile) {
    try {
        uint8_t countBytes[4];
        // A short read of the count fails the load and is reported without an OS code.
        if (configFile.Read(countBytes, sizeof countBytes) < sizeof countBytes) {
            ShowMessage(ReadConfigText);
            return ErrFailed;
        }
        int32_t count = GetInt32(countBytes);
        // A count outside 0..MaxSources is reported, then clamped: a negative count reads no
        // entries, and one above MaxSources reads MaxSources entries.
        if (count > MaxSources || count < 0) {
            ReportMessage("Invalid Number of data sources listed in configuration file, number was:", count);
            count = count < 0 ? 0 : MaxSources;
        }
        for (int32_t i = 0; i < count; ++i) {
            char entry[ConfigEntrySize];
            if (configFile.Read(entry, sizeof entry) < sizeof entry) {
                ShowMessage(ReadConfigText);
                return ErrFailed;
            }
            // The last byte is forced to NUL, so a name ends at its first NUL or after
            // ConfigEntrySize - 1 bytes.
            entry[ConfigEntrySize - 1] = '\0';
            // The first entry that fails to open stops the load; sources opened before it stay
            // open.
            if (int32_t status = AddSource(std::string(entry))) return status;
        }
    } catch (const FileException& exception) {
        ReportOsError(ReadConfigText, exception.OsError(), exception.FileName());
        return StatusOf(exception);
    }
    return 0;
}

int32_t DataFile::SaveSources(File& configFile) const {
    try {
        uint8_t countBytes[4];
        // Four bytes, lowest first, which LoadSources reads back with GetInt32.
        PutInt32(countBytes, sourceCount);
        configFile.Write(countBytes, sizeof countBytes);
        for (int32_t i = 0; i < sourceCount; ++i) {
            // The field is zero-filled, so a short name is NUL-padded; a long name is cut to
            // ConfigEntrySize - 1 bytes, keeping the final NUL.
            char entry[ConfigEntrySize] = {};
            const std::string& name = sources[i].fileName;
            std::memcpy(entry, name.data(), std::min(name.size(), static_cast<size_t>(ConfigEntrySize - 1)));
            configFile.Write(entry, sizeof entry);
        }
    } catch (const FileException& exception) {
        ReportOsError("Unable to write data source information to configuration file", exception.OsError(),
                      exception.FileName());
        return StatusOf(exception);
    }
    return 0;
}

int32_t DataFile::GetTimeIndex(int32_t sourceIndex, std::vector<int32_t>& records,
                               std::vector<int64_t>& timestamps) const {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    if (int32_t status = EnsureTimeIndex(sources[sourceIndex])) return status;
    // The caller gets whole copies of both vectors.
    records = sources[sourceIndex].index->records;
    timestamps = sources[sourceIndex].index->timestamps;
    return 0;
}

} // namespace orvandel

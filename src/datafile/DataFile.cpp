#include "datafile/DataFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "platform/Message.h"

namespace orvandel {

namespace {

constexpr char NotVestimarkText[] = "Unable to locate Vestimark data in file.  Are you sure this is a vestimark file?";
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

void PutInt32(uint8_t* bytes, int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t GetInt32(const uint8_t* bytes) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[i];
    return static_cast<int32_t>(bits);
}

} // namespace

DataFile::~DataFile() {
    for (int32_t i = 0; i < sourceCount; ++i) sources[i] = Source{};
    sourceCount = 0;
}

int32_t DataFile::Open(const std::string& fileName) { return AddSource(fileName); }

int32_t DataFile::AddSource(const std::string& fileName) {
    if (sourceCount >= MaxSources) {
        ReportMessage("Unable to open another data source; the number of open data sources is already ",
                      MaxSources);
        return ErrInvalidRequest;
    }
    File localFile;
    int error = 0;
    try {
        error = localFile.Open(fileName, File::Mode::Read);
    } catch (const FileException& exception) {
        ReportOsError("Exception opening file; microsoft error code:", exception.OsError(), fileName);
        return StatusOf(exception);
    }
    if (error != 0) {
        ReportOsError("Error opening file; microsoft error code:", error, fileName);
        return error;
    }
    try {
        return MakeSource(localFile, fileName);
    } catch (const FileException& exception) {
        sources[sourceCount] = Source{};
        ReportOsError("Exception opening file; microsoft error code:", exception.OsError(), fileName);
        return StatusOf(exception);
    }
}

int32_t DataFile::MakeSource(File& localFile, const std::string& fileName) {
    Source& slot = sources[sourceCount];
    slot.fileName = fileName;
    slot.buffer = CreateRecordBuffer(localFile, fileName);
    if (!slot.buffer) {
        ShowMessage(NotVestimarkText);
        slot = Source{};
        return ErrNotLoaded;
    }
    if (int32_t status = BuildTimeIndex(slot)) {
        slot = Source{};
        return status;
    }
    ++sourceCount;
    return 0;
}

int32_t DataFile::BuildTimeIndex(Source& source) {
    RecordBuffer& buffer = *source.buffer;
    const int32_t numRecords = buffer.NumRecords();
    const int32_t count = std::max(std::min(numRecords / RecordsPerIndexEntry, MaxIndexSteps) + 1, 2);
    try {
        source.indexTimestamps.assign(static_cast<size_t>(count), 0);
        source.indexRecords.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        return ErrNotLoaded;
    }
    auto setEntry = [&](int32_t entry, int32_t recordIndex) -> int32_t {
        const uint8_t* record = nullptr;
        if (int32_t status = buffer.GetRecordPointer(record, recordIndex)) return status;
        source.indexRecords[entry] = recordIndex;
        source.indexTimestamps[entry] = buffer.ReadTimestampOf(record);
        return 0;
    };
    // entry * step < numRecords, so no entry lies past the last record.
    const int32_t step = numRecords / (count - 1);
    for (int32_t entry = 0; entry < count - 1; ++entry)
        if (int32_t status = setEntry(entry, entry * step)) return status;
    return setEntry(count - 1, numRecords - 1);
}

int32_t DataFile::Close(int32_t sourceIndex) {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    sources[sourceIndex] = Source{};
    const int32_t last = sourceCount - 1;
    if (sourceIndex != last) sources[sourceIndex] = std::move(sources[last]);
    sources[last] = Source{};
    sourceCount = last;
    return 0;
}

int32_t DataFile::GetFileType(int32_t sourceIndex, int32_t& type) const {
    if (!InRange(sourceIndex)) return ErrNoSuchSource;
    if (!sources[sourceIndex].buffer) return ErrFailed;
    type = sources[sourceIndex].buffer->FileType();
    return 0;
}

int32_t DataFile::FindSource(const std::string& fileName, int32_t& sourceIndex) const {
    for (int32_t i = 0; i < sourceCount; ++i) {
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
    RecordBuffer& buffer = *source.buffer;
    const std::vector<int64_t>& times = source.indexTimestamps;
    const std::vector<int32_t>& records = source.indexRecords;
    const size_t count = times.size();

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

int32_t DataFile::GetRecord(int32_t recordIndex, int32_t sourceIndex, const uint8_t*& record) {
    if (!InRange(sourceIndex)) {
        ReportMessage(InvalidSourceText, sourceIndex);
        return ErrInvalidRequest;
    }
    RecordBuffer& buffer = *sources[sourceIndex].buffer;
    if (recordIndex < 0 || recordIndex >= buffer.NumRecords()) {
        ReportMessage("Attempting to request record past end of file; record index = ", recordIndex);
        return ErrInvalidRequest;
    }
    const uint64_t offset = (buffer.HasHeader() ? HeaderSize : 0) +
                            static_cast<uint64_t>(recordIndex) * static_cast<uint64_t>(buffer.RecordSize());
    fault::BeforeRead(sources[sourceIndex].fileName, offset, offset + static_cast<uint64_t>(buffer.RecordSize()));
    return buffer.GetRecordPointer(record, recordIndex);
}

int32_t DataFile::GetHeaderValue(int32_t sourceIndex, const std::string& keyword, std::string& value) const {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    return sources[sourceIndex].buffer->FindHeaderValue(keyword, value);
}

int32_t DataFile::GetNumRecords(int32_t sourceIndex) const {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    return sources[sourceIndex].buffer->NumRecords();
}

int32_t DataFile::GetHeader(int32_t sourceIndex, const uint8_t*& header) const {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    header = sources[sourceIndex].buffer->Header();
    return 0;
}

void DataFile::GetTimeRange(int64_t& first, int64_t& last) const {
    if (sourceCount == 0) {
        first = 1;
        last = 1000000;
        return;
    }
    first = std::numeric_limits<int64_t>::max();
    last = 0;
    for (int32_t i = 0; i < sourceCount; ++i) {
        const std::vector<int64_t>& times = sources[i].indexTimestamps;
        first = std::min(first, times.front());
        last = std::max(last, times.back());
    }
}

int32_t DataFile::LoadSources(File& configFile) {
    try {
        uint8_t countBytes[4];
        if (configFile.Read(countBytes, sizeof countBytes) < sizeof countBytes) {
            ShowMessage(ReadConfigText);
            return ErrFailed;
        }
        int32_t count = GetInt32(countBytes);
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
            entry[ConfigEntrySize - 1] = '\0';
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
        PutInt32(countBytes, sourceCount);
        configFile.Write(countBytes, sizeof countBytes);
        for (int32_t i = 0; i < sourceCount; ++i) {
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

bool DataFile::HasHeader(int32_t sourceIndex) const {
    return InRange(sourceIndex) && sources[sourceIndex].buffer->HasHeader();
}

int32_t DataFile::GetTimestamp(int32_t recordIndex, int32_t sourceIndex, int64_t& timestamp) const {
    return GetTimestamps(recordIndex, 1, sourceIndex, &timestamp);
}

int32_t DataFile::GetTimestamps(int32_t first, int32_t count, int32_t sourceIndex, int64_t* out) const {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    return sources[sourceIndex].buffer->GetTimestamps(first, count, out);
}

int32_t DataFile::CopyRecords(int32_t first, int32_t count, int32_t sourceIndex, uint8_t* out) const {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    return sources[sourceIndex].buffer->CopyRecords(first, count, out);
}

int32_t DataFile::DigestFile(int32_t sourceIndex, Sha256& digest) const {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    return sources[sourceIndex].buffer->DigestFile(digest);
}

uint64_t DataFile::FileSize(int32_t sourceIndex) const {
    return InRange(sourceIndex) ? sources[sourceIndex].buffer->FileSize() : 0;
}

bool DataFile::Changed(int32_t sourceIndex) const {
    return InRange(sourceIndex) && sources[sourceIndex].buffer->Changed();
}

void DataFile::ReleaseRecords(int32_t first, int32_t count, int32_t sourceIndex) const {
    if (InRange(sourceIndex)) sources[sourceIndex].buffer->ReleaseRecords(first, count);
}

int32_t DataFile::GetTimeIndex(int32_t sourceIndex, std::vector<int32_t>& records,
                               std::vector<int64_t>& timestamps) const {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    records = sources[sourceIndex].indexRecords;
    timestamps = sources[sourceIndex].indexTimestamps;
    return 0;
}

} // namespace orvandel

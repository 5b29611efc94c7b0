/*
 * Keeps up to MaxSources open record files in a fixed array whose first sourceCount slots are in
 * use, each slot holding a file name and a RecordBuffer. AddSource opens the file, and MakeSource
 * fills slot number sourceCount, raising the count only on success, so a failed open leaves the
 * slot empty and the count as it was. Close fills the gap by moving the last source into it, so
 * the index of another source can change. Each reader checks the index against sourceCount and
 * then forwards to that source's buffer; file exceptions become status codes through StatusOf.
 */
#include "datafile/DataFile.h"

#include <utility>

#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "platform/Message.h"

namespace orvandel {

namespace {

constexpr char NotVestimarkText[] = "Unable to locate Vestimark data in file.  Are you sure this is a vestimark file?";
constexpr char InvalidSourceText[] = "Attempting to display invalid data source; Data source index = ";

// The status for a file exception: its OS error code, or ErrFailed should it
// carry none, so that a failure is never returned as success.
int32_t StatusOf(const FileException& exception) {
    return exception.OsError() != 0 ? exception.OsError() : ErrFailed;
}

} // namespace

DataFile::~DataFile() {
    // Each used slot is reset, releasing its buffer, before the array itself is destroyed.
    for (int32_t i = 0; i < sourceCount; ++i) sources[i] = Source{};
    sourceCount = 0;
}

int32_t DataFile::Open(const std::string& fileName) { return AddSource(fileName); }

int32_t DataFile::AddSource(const std::string& fileName) {
    // Refused before the file is touched, since the array has no room beyond MaxSources.
    if (sourceCount >= MaxSources) {
        ReportMessage("Unable to open another data source; the number of open data sources is already ",
                      MaxSources);
        return ErrInvalidRequest;
    }
    File localFile;
    int error = 0;
    try {
        // Open can fail by return code or by exception; both are reported with the OS code and
        // returned as the status.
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
        // An exception from MakeSource can leave the slot half filled. The slot is cleared, and
        // since sourceCount was not raised, it stays free.
        sources[sourceCount] = Source{};
        ReportOsError("Exception opening file; microsoft error code:", exception.OsError(), fileName);
        return StatusOf(exception);
    }
}

int32_t DataFile::MakeSource(File& localFile, const std::string& fileName) {
    Source& slot = sources[sourceCount];
    slot.fileName = fileName;
    // A null buffer means the file was not taken as record data.
    slot.buffer = CreateRecordBuffer(localFile, fileName);
    if (!slot.buffer) {
        ShowMessage(NotVestimarkText);
        slot = Source{};
        return ErrNotLoaded;
    }
    // A file without records is refused here, with the buffer's message; the
    // time index is built only when asked for.
    if (slot.buffer->NumRecords() == 0) {
        const uint8_t* record = nullptr;
        // Asking for record 0 of an empty buffer lets the buffer report why and give its status; a
        // status of 0 still gives ErrInvalidRequest, so an empty file never opens.
        const int32_t status = slot.buffer->GetRecordPointer(record, 0);
        slot = Source{};
        return status != 0 ? status : ErrInvalidRequest;
    }
    // The count rises only here, so InRange accepts a source only once it is fully made.
    ++sourceCount;
    return 0;
}

int32_t DataFile::Close(int32_t sourceIndex) {
    if (!InRange(sourceIndex)) return ErrInvalidRequest;
    // Example: with sources 0..3, Close(1) releases source 1 and moves source 3 into slot 1, then
    // clears slot 3 and leaves three sources; index 1 now names the file that was source 3.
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

int32_t DataFile::GetRecord(int32_t recordIndex, int32_t sourceIndex, const uint8_t*& record) {
    if (!InRange(sourceIndex)) {
        ReportMessage(InvalidSourceText, sourceIndex);
        return ErrInvalidRequest;
    }
    // No null check is needed here, because MakeSource counts only sources that have a buffer.
    RecordBuffer& buffer = *sources[sourceIndex].buffer;
    if (recordIndex < 0 || recordIndex >= buffer.NumRecords()) {
        ReportMessage("Attempting to request record past end of file; record index = ", recordIndex);
        return ErrInvalidRequest;
    }
    // The record's byte offset in the file is the header block, if any, plus the records before
    // it. For example, record 2 of 100-byte records with a header starts at HeaderSize + 200.
    const uint64_t offset = (buffer.HasHeader() ? HeaderSize : 0) +
                            static_cast<uint64_t>(recordIndex) * static_cast<uint64_t>(buffer.RecordSize());
    // The record's byte range [offset, offset + record size) is passed to fault::BeforeRead before
    // the pointer is fetched.
    fault::BeforeRead(sources[sourceIndex].fileName, offset, offset + static_cast<uint64_t>(buffer.RecordSize()));
    return buffer.GetRecordPointer(record, recordIndex);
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

bool DataFile::HasHeader(int32_t sourceIndex) const {
    return InRange(sourceIndex) && sources[sourceIndex].buffer->HasHeader();
}

int32_t DataFile::GetTimestamp(int32_t recordIndex, int32_t sourceIndex, int64_t& timestamp) const {
    // One record is read as a range of count 1.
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
    // An index out of range gives size 0.
    return InRange(sourceIndex) ? sources[sourceIndex].buffer->FileSize() : 0;
}

bool DataFile::Changed(int32_t sourceIndex) const {
    return InRange(sourceIndex) && sources[sourceIndex].buffer->Changed();
}

void DataFile::ReleaseRecords(int32_t first, int32_t count, int32_t sourceIndex) const {
    if (InRange(sourceIndex)) sources[sourceIndex].buffer->ReleaseRecords(first, count);
}

} // namespace orvandel

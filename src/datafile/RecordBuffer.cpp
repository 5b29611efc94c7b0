#include "datafile/RecordBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "datafile/FileKind.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "platform/Sha256.h"

namespace orvandel {

namespace {

// How many leading bytes the factory examines for the text header marker.
constexpr size_t TextHeaderProbeLength = 100;

} // namespace

RecordBuffer::RecordBuffer(int32_t type, int32_t size, int32_t offset)
    : recordSize(size), fileType(type), timestampOffset(offset) {}

RecordBuffer::RecordBuffer(const FileTypeInfo& kind)
    : RecordBuffer(kind.code, kind.recordSize, kind.timestampOffset) {}

RecordBuffer::~RecordBuffer() {
    Lock::Holder hold(lock);
    if (isOpen) {
        if (int error = mapping.Unmap()) ReportOsError("Error Unmapping View Of File, GetLastError = ", error, fileName);
        // The mapping needs no handle of its own beyond the view, so there is
        // nothing else to close before the file. A read-only descriptor that
        // reports an error on close is still released, and nothing is lost.
        try {
            file.Close();
        } catch (const FileException&) {
        }
        isOpen = false;
    }
}

void RecordBuffer::CloseOnFailure() {
    mapping.Unmap();
    try {
        file.Close();
    } catch (const FileException&) {
    }
    isOpen = false;
    firstRecord = nullptr;
}

int32_t RecordBuffer::OpenFile(const std::string& name) { return Open(name, std::nullopt); }

int32_t RecordBuffer::OpenFile(const std::string& name, FileKind detected) { return Open(name, detected); }

int32_t RecordBuffer::Open(const std::string& name, std::optional<FileKind> detected) {
    Lock::Holder hold(lock);
    if (isOpen) return ErrAlreadyOpen;

    if (int error = file.Open(name, File::Mode::Read)) {
        ReportOsError("Error opening file; Is the file/path name correct? Win Err:", error, name);
        return error;
    }
    isOpen = true;
    fileName = name;
    try {
        openedState = file.GetState();
        endedEarly.store(false, std::memory_order_relaxed);
        const uint64_t fileLength = openedState.size;

        // One read from the start serves the kind (unless it is known) and
        // the header block.
        const size_t wanted = std::max<size_t>(HeaderSize, detected ? 0 : LeadingBytesFor(name));
        std::vector<uint8_t> leading(static_cast<size_t>(std::min<uint64_t>(fileLength, wanted)));
        file.SeekToBegin();
        leading.resize(file.Read(leading.data(), leading.size()));

        const FileKind kind = detected ? *detected : IdentifyFileKind(name, fileLength, leading);
        if (kind == FileKind::Unknown) {
            ShowMessage("Unable to calculate file type.");
            CloseOnFailure();
            return ErrFailed;
        }
        if (FileTypeCode(kind) != fileType) {
            CloseOnFailure();
            return ErrWrongFileType;
        }

        uint64_t dataLength = fileLength;
        hasHeader = IsHeaderMagic(leading.data(), leading.size());
        if (hasHeader) {
            const size_t got = std::min<size_t>(leading.size(), HeaderSize);
            std::memcpy(header, leading.data(), got);
            if (got < sizeof header) {
                ReportMessage("Insufficient read length.  Likely corrupt header or invalid file.  Bytes read:",
                              static_cast<int64_t>(got));
                CloseOnFailure();
                return ErrInvalidRequest;
            }
            dataLength -= HeaderSize;
        }

        const uint64_t wholeRecords = dataLength / static_cast<uint64_t>(recordSize);
        if (wholeRecords > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            ReportMessage("File too large - more records than can be served: Number of records:",
                          static_cast<int64_t>(wholeRecords));
            CloseOnFailure();
            return ErrInvalidRequest;
        }
        numRecords = static_cast<int32_t>(wholeRecords);
        if (dataLength % static_cast<uint64_t>(recordSize) != 0)
            ReportMessage("Corrupt file - incomplete record encountered: Record size in bytes:", recordSize);

        if (int error = mapping.Map(file, fileLength)) {
            ReportOsError("Error creating file mapping, last error = ", error, fileName);
            CloseOnFailure();
            return ErrFailed;
        }
        firstRecord = mapping.Data() + (hasHeader ? HeaderSize : 0);
        return 0;
    } catch (const FileException&) {
        // A seek or read failure passes to the caller; the buffer is left
        // closed, like after every other failed opening.
        CloseOnFailure();
        throw;
    } catch (const std::bad_alloc&) {
        ShowMessage("Unable to calculate file type.");
        CloseOnFailure();
        return ErrFailed;
    }
}

int32_t RecordBuffer::GetRecordPointer(const uint8_t*& record, int32_t index) {
    Lock::Holder hold(lock);
    if (!isOpen) {
        ShowMessage("Please open a file before attempting to get records.");
        return ErrNotOpen;
    }
    if (numRecords == 0) {
        ShowMessage("Empty File.  NumRecs = 0.");
        return ErrInvalidRequest;
    }
    // The data file object checks indices before asking; this keeps any other
    // caller from getting an address outside the view.
    if (index < 0 || index >= numRecords) {
        ReportMessage("Attempting to request record past end of file; record index = ", index);
        return ErrInvalidRequest;
    }
    record = firstRecord + static_cast<ptrdiff_t>(index) * recordSize;
    return 0;
}

int32_t RecordBuffer::GetTimestamp(int64_t& timestamp, int32_t index) {
    const uint8_t* record = nullptr;
    if (int32_t status = GetRecordPointer(record, index)) return status;
    timestamp = ReadTimestamp(record, timestampOffset);
    return 0;
}

int64_t RecordBuffer::TimestampOf(const uint8_t* record) const {
    if (!record) return -1;
    return ReadTimestamp(record, timestampOffset);
}

int64_t RecordBuffer::ReadTimestampOf(const uint8_t* record) const {
    uint8_t bytes[8];
    if (record && mapping.IsMapped()) {
        const auto offset = static_cast<uint64_t>(record - mapping.Data()) + static_cast<uint64_t>(timestampOffset);
        if (file.ReadAt(bytes, sizeof bytes, offset)) return ReadTimestamp(bytes, 0);
    }
    return TimestampOf(record);
}

int32_t RecordBuffer::FindHeaderValue(const std::string& keyword, std::string& value) const {
    return orvandel::FindHeaderValue(header, keyword, value);
}

bool RecordBuffer::Holds(int32_t first, int32_t count) const {
    return isOpen && firstRecord && first >= 0 && count >= 0 && count <= numRecords - first;
}

uint64_t RecordBuffer::OffsetOf(int32_t index) const {
    return static_cast<uint64_t>(firstRecord - mapping.Data()) +
           static_cast<uint64_t>(index) * static_cast<uint64_t>(recordSize);
}

int32_t RecordBuffer::CopyRecords(int32_t first, int32_t count, uint8_t* out) const {
    if (!Holds(first, count)) return ErrInvalidRequest;
    const auto size = static_cast<size_t>(count) * static_cast<size_t>(recordSize);
    const uint64_t offset = OffsetOf(first);
    fault::BeforeRead(fileName, offset, offset + size);
    if (!file.ReadAt(out, size, offset)) {
        // The file ended before the records it had when opened (or cannot be
        // read at all): it changed, whatever the view would show.
        endedEarly.store(true, std::memory_order_relaxed);
        return ErrFailed;
    }
    return 0;
}

int32_t RecordBuffer::GetTimestamps(int32_t first, int32_t count, int64_t* out) const {
    if (!Holds(first, count)) return ErrInvalidRequest;
    // Waiting for memory overlaps the work: the timestamp of a record further
    // on starts loading while this one is read.
    constexpr int32_t prefetch = 16;
    const uint8_t* record = firstRecord + static_cast<ptrdiff_t>(first) * recordSize;
    if (fault::InputChangeArmed()) {
        // A test changes the file at a chosen record: read one by one.
        for (int32_t i = 0; i < count; ++i, record += recordSize) {
            const uint64_t offset = OffsetOf(first + i);
            fault::BeforeRead(fileName, offset, offset + static_cast<uint64_t>(recordSize));
            out[i] = ReadTimestamp(record, timestampOffset);
        }
        return 0;
    }
    for (int32_t i = 0; i < count; ++i, record += recordSize) {
        if (i + prefetch < count) __builtin_prefetch(record + prefetch * recordSize + timestampOffset);
        out[i] = ReadTimestamp(record, timestampOffset);
    }
    return 0;
}

void RecordBuffer::ReleaseRecords(int32_t first, int32_t count) const {
    if (!Holds(first, count) || count == 0) return;
    mapping.Release(OffsetOf(first), static_cast<uint64_t>(count) * static_cast<uint64_t>(recordSize));
}

bool RecordBuffer::Changed() const {
    if (!isOpen) return false;
    if (mapping.Broken() || endedEarly.load(std::memory_order_relaxed)) return true;
    try {
        return file.GetState() != openedState;
    } catch (const FileException&) {
        return true;
    }
}

int32_t RecordBuffer::DigestFile(Sha256& digest) const {
    if (!isOpen || !mapping.IsMapped()) return ErrInvalidRequest;
    constexpr uint64_t piece = 32u << 20;
    for (uint64_t at = 0; at < mapping.Size(); at += piece) {
        const uint64_t count = std::min(piece, mapping.Size() - at);
        digest.Update(mapping.Data() + at, static_cast<size_t>(count));
        mapping.Release(at, count);
    }
    return 0;
}

// Text-header files are never served, so these two numbers are never used
// to read a record.
TextHeaderBuffer::TextHeaderBuffer() : RecordBuffer(FileTypeTextHeader, 4, 696969) {}

std::unique_ptr<RecordBuffer> CreateRecordBuffer(File& file, const std::string& fileName) {
    // One read of the leading bytes serves the text header check and the kind.
    const uint64_t size = file.GetLength();
    const size_t wanted = std::max(TextHeaderProbeLength, LeadingBytesFor(file.GetFilePath()));
    std::vector<uint8_t> leading;
    try {
        leading.resize(static_cast<size_t>(std::min<uint64_t>(size, wanted)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    leading.resize(file.Read(leading.data(), leading.size()));
    file.SeekToBegin();
    // An empty file has no leading bytes (and `leading` no buffer at all).
    const char* chars = reinterpret_cast<const char*>(leading.data());
    const std::string_view text =
        leading.empty() ? std::string_view() : std::string_view(chars, strnlen(chars, std::min(leading.size(), TextHeaderProbeLength)));
    if (text.find(TextHeaderMarker) != std::string_view::npos) {
        // Text-header files are refused by the kind check of their buffer.
        file.Close();
        TextHeaderBuffer refused;
        refused.OpenFile(fileName);
        return nullptr;
    }

    const FileKind kind = IdentifyFileKind(file.GetFilePath(), size, leading);
    const FileTypeInfo* info = FindFileTypeInfo(FileTypeCode(kind));
    if (!info) return nullptr;
    std::unique_ptr<RecordBuffer> buffer;
    try {
        buffer = std::make_unique<RecordBuffer>(*info);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    file.Close();
    // The buffer opens the file again by name; the kind is not detected twice.
    if (buffer->OpenFile(fileName, kind) != 0) return nullptr;
    return buffer;
}

} // namespace orvandel

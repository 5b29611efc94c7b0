// A record buffer serves one record file of one kind: it opens the file
// read-only, checks its kind, keeps a copy of the header block, counts the
// whole records and maps the whole file, so that records are handed out as
// read-only addresses into the view, never copied.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "datafile/FileKind.h"
#include "datafile/Formats.h"
#include "platform/File.h"
#include "platform/Lock.h"
#include "platform/MappedFile.h"

namespace orvandel {

class Sha256;

class RecordBuffer {
public:
    // A closed buffer for records of `kind`.
    explicit RecordBuffer(const FileTypeInfo& kind);
    virtual ~RecordBuffer();
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    // Opens, checks and maps the file (the design's steps, with their
    // messages); the kind is detected here.
    int32_t OpenFile(const std::string& fileName);
    // The same for a file whose kind its caller has just detected from its
    // name and leading bytes (the factory): it is not detected again.
    int32_t OpenFile(const std::string& fileName, FileKind detected);

    virtual int32_t GetRecordPointer(const uint8_t*& record, int32_t index);
    virtual int32_t GetTimestamp(int64_t& timestamp, int32_t index);
    virtual int64_t TimestampOf(const uint8_t* record) const;
    // The timestamp of `record` (an address from GetRecordPointer), read from
    // the file rather than through the view: a look through the view maps the
    // pages around the record, which costs more than the read when only a few
    // records scattered over the file are wanted. The view serves when the
    // read fails.
    int64_t ReadTimestampOf(const uint8_t* record) const;

    int32_t FindHeaderValue(const std::string& keyword, std::string& value) const;

    // For readers that go through many records. These neither lock nor
    // report, and may be called from several threads at once while the
    // buffer is open; each returns ErrInvalidRequest for records outside the
    // file (or a closed buffer).
    //
    // Copies records [first, first + count) into `out` (count times the
    // record size), read from the file rather than through the view: the
    // kernel copies from its cache without mapping the pages. 0, or
    // ErrFailed when the file cannot be read (when it ends before the
    // records, it changed: see Changed).
    int32_t CopyRecords(int32_t first, int32_t count, uint8_t* out) const;
    // The timestamps of records [first, first + count), through the view.
    int32_t GetTimestamps(int32_t first, int32_t count, int64_t* out) const;
    // Drops the view's mappings of the pages wholly inside records [first,
    // first + count), for a reader done with them; nothing read changes,
    // and a record looked at again is mapped again.
    void ReleaseRecords(int32_t first, int32_t count) const;
    // Every byte of the file, header block and a piece after the last whole
    // record included, in order into `digest`, through the view; the memory
    // behind is let go of as it goes. ErrInvalidRequest for a closed buffer.
    int32_t DigestFile(Sha256& digest) const;
    // The file's size in bytes when it was opened.
    uint64_t FileSize() const { return mapping.Size(); }
    // Whether the file changed since it was opened: shortened under the view
    // (whose lost pages then read as zeros) or under a read, or its size or
    // modification time differ. What was read since it was opened cannot
    // then be trusted.
    bool Changed() const;

    int32_t NumRecords() const { return numRecords; }
    int32_t RecordSize() const { return recordSize; }
    int32_t FileType() const { return fileType; }
    int32_t TimestampOffset() const { return timestampOffset; }
    bool HasHeader() const { return hasHeader; }
    bool IsOpen() const { return isOpen; }
    const uint8_t* Header() const { return header; }
    const uint8_t* FirstRecord() const { return firstRecord; }
    const std::string& FileName() const { return fileName; }

protected:
    RecordBuffer(int32_t type, int32_t size, int32_t offset);
    Lock lock;
    const uint8_t* firstRecord = nullptr;

private:
    int32_t Open(const std::string& fileName, std::optional<FileKind> detected);
    void CloseOnFailure();
    bool Holds(int32_t first, int32_t count) const;
    // The offset in the file of record `index`.
    uint64_t OffsetOf(int32_t index) const;

    int32_t numRecords = 0;
    int32_t recordSize = 0;
    int32_t fileType = -1;
    int32_t timestampOffset = 0;
    bool hasHeader = false;
    bool isOpen = false;
    uint8_t header[HeaderSize] = {};
    File file;
    FileState openedState;
    mutable std::atomic<bool> endedEarly{false};  // a read found the file shorter
    MappedFile mapping;
    std::string fileName;
};

// Files with a text header: never served; the kind check of OpenFile
// refuses every file.
class TextHeaderBuffer final : public RecordBuffer {
public:
    TextHeaderBuffer();
};

// Given the caller's file, just opened on `fileName` for reading, returns a
// new open buffer of the file's kind, or nullptr. The caller's file is closed
// when a buffer was chosen (the buffer opens the file again by name).
std::unique_ptr<RecordBuffer> CreateRecordBuffer(File& file, const std::string& fileName);

// ---- The design's buffer classes, beyond the engine's path ----------
// One class per kind, as the design names them. The factory above and the
// data file object make plain RecordBuffers of the detected kind; these
// aliases are kept for the design's interface and its tests.
template <int32_t Code>
class KindBuffer final : public RecordBuffer {
public:
    KindBuffer() : RecordBuffer(*FindFileTypeInfo(Code)) {}
};
using QseBuffer = KindBuffer<FileTypeQse>;
using QstBuffer = KindBuffer<FileTypeQst>;
using QtsBuffer = KindBuffer<FileTypeQts>;
using QttBuffer = KindBuffer<FileTypeQtt>;
using QcsBuffer = KindBuffer<FileTypeQcs>;
using QevBuffer = KindBuffer<FileTypeQev>;
using QvtBuffer = KindBuffer<FileTypeQvt>;

} // namespace orvandel

// A record buffer serves one record file of one kind: it opens the file
// read-only, checks its kind, keeps a copy of the header block, counts the
// whole records and maps the whole file, so that records are handed out as
// read-only addresses into the view, never copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "datafile/Formats.h"
#include "platform/File.h"
#include "platform/Lock.h"
#include "platform/MappedFile.h"

namespace orvandel {

class RecordBuffer {
public:
    virtual ~RecordBuffer();
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    int32_t OpenFile(const std::string& fileName);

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

    int32_t NumRecords() const { return numRecords; }
    int32_t RecordSize() const { return recordSize; }
    int32_t FileType() const { return fileType; }
    int32_t TimestampOffset() const { return timestampOffset; }
    bool HasHeader() const { return hasHeader; }
    bool IsOpen() const { return isOpen; }
    const uint8_t* Header() const { return header; }
    const uint8_t* FirstRecord() const { return firstRecord; }
    const std::string& FileName() const { return fileName; }
    // The open file and its mapped view, for readers that copy whole runs of
    // records with the file's own reads instead of through the view.
    int Descriptor() const { return file.Descriptor(); }
    const MappedFile& View() const { return mapping; }

protected:
    RecordBuffer();
    // Called by each kind's constructor, holding the lock.
    void SetKind(int32_t type, int32_t size, int32_t offset);
    Lock lock;
    const uint8_t* firstRecord = nullptr;

private:
    void CloseOnFailure();

    int32_t numRecords = 0;
    int32_t recordSize = 0;
    int32_t fileType = -1;
    int32_t timestampOffset = 0;
    bool hasHeader = false;
    bool isOpen = false;
    uint8_t header[HeaderSize] = {};
    File file;
    MappedFile mapping;
    std::string fileName;
};

class QseBuffer final : public RecordBuffer { public: QseBuffer(); ~QseBuffer() override; };
class QstBuffer final : public RecordBuffer { public: QstBuffer(); ~QstBuffer() override; };
class QtsBuffer final : public RecordBuffer { public: QtsBuffer(); ~QtsBuffer() override; };
class QttBuffer final : public RecordBuffer { public: QttBuffer(); ~QttBuffer() override; };
class QcsBuffer final : public RecordBuffer { public: QcsBuffer(); ~QcsBuffer() override; };
class QevBuffer final : public RecordBuffer { public: QevBuffer(); ~QevBuffer() override; };
class QvtBuffer final : public RecordBuffer { public: QvtBuffer(); ~QvtBuffer() override; };
class TextHeaderBuffer final : public RecordBuffer { public: TextHeaderBuffer(); ~TextHeaderBuffer() override; };

// Given the caller's file, just opened on `fileName` for reading, returns a
// new open buffer of the file's kind, or nullptr. The caller's file is closed
// when a buffer was chosen (the buffer opens the file again by name).
std::unique_ptr<RecordBuffer> CreateRecordBuffer(File& file, const std::string& fileName);

} // namespace orvandel

// The data file object: record files opened as numbered data sources (up to
// 256), each with its record buffer, serving records by index, record
// counts and header blocks. The corrections read their input through it,
// one source at a time.
//
// The design's interface (DataFileBase) also serves records by time, header
// values, the time range of all sources and a configuration file of source
// names. Nothing on the engine's path (corrections, chain, info, plots)
// calls those: they are fenced in the last section of DataFile below and
// live in DataFileSources.cpp, and the sparse time index they need is built
// only when one of them first asks for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datafile/RecordBuffer.h"

namespace orvandel {

class File;
class Sha256;

// The design's interface of the data file object, slot by slot.
class DataFileBase {
public:
    virtual ~DataFileBase() = default;
    virtual int32_t Open(const std::string& fileName) = 0;
    virtual int32_t Close(int32_t sourceIndex) = 0;
    virtual int32_t GetNumSources() const = 0;
    virtual int32_t GetFileType(int32_t sourceIndex, int32_t& type) const = 0;
    virtual int32_t FindSource(const std::string& fileName, int32_t& sourceIndex) const = 0;
    virtual int32_t GetFileName(int32_t sourceIndex, std::string& fileName) const = 0;
    virtual int32_t GetRecordAtTime(int64_t timestamp, int32_t sourceIndex, const uint8_t*& record,
                                    int32_t& recordIndex) = 0;
    virtual int32_t GetRecord(int32_t recordIndex, int32_t sourceIndex, const uint8_t*& record) = 0;
    virtual int32_t GetHeaderValue(int32_t sourceIndex, const std::string& keyword,
                                   std::string& value) const = 0;
    virtual int32_t GetNumRecords(int32_t sourceIndex) const = 0;
    virtual int32_t GetHeader(int32_t sourceIndex, const uint8_t*& header) const = 0;
    virtual void GetTimeRange(int64_t& first, int64_t& last) const = 0;
    virtual void ReservedHook() = 0;
    virtual int32_t LoadSources(File& configFile) = 0;
    virtual int32_t SaveSources(File& configFile) const = 0;
};

class DataFile final : public DataFileBase {
public:
    DataFile() = default;
    ~DataFile() override;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // The engine's path: open a source, read it, close it.
    int32_t Open(const std::string& fileName) override;
    int32_t Close(int32_t sourceIndex) override;
    int32_t GetNumSources() const override { return sourceCount; }
    int32_t GetFileType(int32_t sourceIndex, int32_t& type) const override;
    int32_t GetRecord(int32_t recordIndex, int32_t sourceIndex, const uint8_t*& record) override;
    int32_t GetNumRecords(int32_t sourceIndex) const override;
    int32_t GetHeader(int32_t sourceIndex, const uint8_t*& header) const override;

    // Beyond the interface, for readers that go through whole files (the
    // corrections, info). None of these reports: an index out of range gives
    // ErrInvalidRequest (false for HasHeader, nothing for ReleaseRecords).
    //
    // Whether the source's file begins with a header block.
    bool HasHeader(int32_t sourceIndex) const;
    // The timestamp of one record, or of records [first, first + count).
    int32_t GetTimestamp(int32_t recordIndex, int32_t sourceIndex, int64_t& timestamp) const;
    int32_t GetTimestamps(int32_t first, int32_t count, int32_t sourceIndex, int64_t* out) const;
    // Copies the bytes of records [first, first + count) into `out`.
    int32_t CopyRecords(int32_t first, int32_t count, int32_t sourceIndex, uint8_t* out) const;
    // Lets go of the memory behind records [first, first + count) that a
    // reader is done with (see RecordBuffer::ReleaseRecords).
    void ReleaseRecords(int32_t first, int32_t count, int32_t sourceIndex) const;
    // The digest of the whole file, through the view (see
    // RecordBuffer::DigestFile), and its size when opened.
    int32_t DigestFile(int32_t sourceIndex, Sha256& digest) const;
    uint64_t FileSize(int32_t sourceIndex) const;
    // Whether the source's file changed since it was opened (see
    // RecordBuffer::Changed): what was read from it cannot be trusted.
    bool Changed(int32_t sourceIndex) const;
    // These may be called from several threads at once.

    // ---- The design's interface beyond the engine's path --------------
    // Sources by name, records by time, header values, the time range and
    // the configuration file of source names (DataFileSources.cpp). The
    // sparse time index of a source is built when one of these first needs
    // it; one that cannot be built gives its status (ErrNotLoaded when its
    // memory cannot be had). Unlike the readers above, these are for one
    // thread at a time, the const ones included.
    int32_t FindSource(const std::string& fileName, int32_t& sourceIndex) const override;
    int32_t GetFileName(int32_t sourceIndex, std::string& fileName) const override;
    int32_t GetRecordAtTime(int64_t timestamp, int32_t sourceIndex, const uint8_t*& record,
                            int32_t& recordIndex) override;
    int32_t GetHeaderValue(int32_t sourceIndex, const std::string& keyword,
                           std::string& value) const override;
    // Sources whose time index cannot be built are left out.
    void GetTimeRange(int64_t& first, int64_t& last) const override;
    void ReservedHook() override {}
    int32_t LoadSources(File& configFile) override;
    int32_t SaveSources(File& configFile) const override;
    // The sparse time index of a source: record indices and their timestamps.
    // ErrInvalidRequest for an index out of range.
    int32_t GetTimeIndex(int32_t sourceIndex, std::vector<int32_t>& records,
                         std::vector<int64_t>& timestamps) const;

private:
    // A source's sparse time index: every stepth record and the last, with
    // their timestamps.
    struct TimeIndex {
        std::vector<int64_t> timestamps;
        std::vector<int32_t> records;
    };
    struct Source {
        std::string fileName;
        std::unique_ptr<RecordBuffer> buffer;
        mutable std::unique_ptr<TimeIndex> index;  // built when first needed
    };
    bool InRange(int32_t sourceIndex) const { return sourceIndex >= 0 && sourceIndex < sourceCount; }
    // Opens `fileName` as source number sourceCount: the steps of Open, also
    // used for each entry of a configuration file.
    int32_t AddSource(const std::string& fileName);
    int32_t MakeSource(File& localFile, const std::string& fileName);
    // The source's time index, built now when it was not: 0 or the status.
    static int32_t EnsureTimeIndex(const Source& source);

    int32_t sourceCount = 0;
    std::array<Source, MaxSources> sources;
};

} // namespace orvandel

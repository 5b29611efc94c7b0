// The data file object: record files opened as numbered data sources (up to
// 256), each with its record buffer and a sparse time index, serving records
// by index or by time, record counts, header blocks and header values. The
// corrections read their input through it.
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

    int32_t Open(const std::string& fileName) override;
    int32_t Close(int32_t sourceIndex) override;
    int32_t GetNumSources() const override { return sourceCount; }
    int32_t GetFileType(int32_t sourceIndex, int32_t& type) const override;
    int32_t FindSource(const std::string& fileName, int32_t& sourceIndex) const override;
    int32_t GetFileName(int32_t sourceIndex, std::string& fileName) const override;
    int32_t GetRecordAtTime(int64_t timestamp, int32_t sourceIndex, const uint8_t*& record,
                            int32_t& recordIndex) override;
    int32_t GetRecord(int32_t recordIndex, int32_t sourceIndex, const uint8_t*& record) override;
    int32_t GetHeaderValue(int32_t sourceIndex, const std::string& keyword,
                           std::string& value) const override;
    int32_t GetNumRecords(int32_t sourceIndex) const override;
    int32_t GetHeader(int32_t sourceIndex, const uint8_t*& header) const override;
    void GetTimeRange(int64_t& first, int64_t& last) const override;
    void ReservedHook() override {}
    int32_t LoadSources(File& configFile) override;
    int32_t SaveSources(File& configFile) const override;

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

    // The sparse time index of a source: record indices and their timestamps.
    // ErrInvalidRequest for an index out of range.
    int32_t GetTimeIndex(int32_t sourceIndex, std::vector<int32_t>& records,
                         std::vector<int64_t>& timestamps) const;

private:
    struct Source {
        std::string fileName;
        std::unique_ptr<RecordBuffer> buffer;
        std::vector<int64_t> indexTimestamps;
        std::vector<int32_t> indexRecords;
    };
    bool InRange(int32_t sourceIndex) const { return sourceIndex >= 0 && sourceIndex < sourceCount; }
    // Opens `fileName` as source number sourceCount: the steps of Open, also
    // used for each entry of a configuration file.
    int32_t AddSource(const std::string& fileName);
    int32_t MakeSource(File& localFile, const std::string& fileName);
    static int32_t BuildTimeIndex(Source& source);

    int32_t sourceCount = 0;
    std::array<Source, MaxSources> sources;
};

} // namespace orvandel

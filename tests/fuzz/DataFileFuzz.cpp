// Opens arbitrary bytes as a record file of every kind through DataFile and
// reads all it serves: every record, the header block, header values and
// records by time. Any crash, or any address outside the file's bytes, is a
// defect.
//
// fuzz/run.sh builds and runs it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCases.h"
#include "datafile/DataFile.h"
#include "platform/Message.h"

namespace {

using namespace orvandel;

class DiscardingSink : public MessageSink {
public:
    void Show(const std::string&) override {}
};

constexpr const char* Extensions[] = {"qse", "qst", "qts", "qtt", "qcs", "qev", "qvt", "dat"};

// One input file with a name under every extension: hard links to one file,
// so that each input is written once.
struct Setup {
    std::string folder;
    DiscardingSink sink;
    Setup() {
        folder = fuzz::NewTemporaryFolder();
        const std::string input = Path("input");
        if (!std::ofstream(input, std::ios::binary)) std::abort();
        for (const char* extension : Extensions) {
            std::error_code error;
            std::filesystem::create_hard_link(input, Path(extension), error);
            if (error) std::abort();
        }
        SetMessageSink(&sink);
    }
    std::string Path(const char* extension) const { return folder + "/input." + extension; }
    ~Setup() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    // Through every hard link of the name: the file is truncated in place.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)) || !out.flush())
        std::abort();
}

volatile uint32_t checksum;

// Record `index`, at `record`, must lie in its place inside the file's bytes
// after the header block, and the whole-file readers must serve its bytes.
void CheckRecord(const DataFile& dataFile, int32_t source, int32_t index, const uint8_t* first,
                 const uint8_t* record, int32_t recordSize, int32_t timestampOffset, size_t fileSize) {
    const uint8_t* base = first - (dataFile.HasHeader(source) ? HeaderSize : 0);
    if (record != first + static_cast<ptrdiff_t>(index) * recordSize) __builtin_trap();
    if (record + recordSize > base + fileSize) __builtin_trap();
    std::vector<uint8_t> copy(static_cast<size_t>(recordSize));
    if (dataFile.CopyRecords(index, 1, source, copy.data()) != 0) __builtin_trap();
    if (std::memcmp(copy.data(), record, copy.size()) != 0) __builtin_trap();
    int64_t timestamp = 0;
    if (dataFile.GetTimestamp(index, source, timestamp) != 0) __builtin_trap();
    if (timestamp != ReadTimestamp(record, timestampOffset)) __builtin_trap();
    uint32_t sum = 0;
    for (int32_t b = 0; b < recordSize; ++b) sum += record[b];
    checksum = checksum + sum;
}

void Exercise(DataFile& dataFile, size_t fileSize) {
    const int32_t source = dataFile.GetNumSources() - 1;
    int32_t type = 0;
    if (dataFile.GetFileType(source, type) != 0) __builtin_trap();
    const FileTypeInfo* kind = FindFileTypeInfo(type);
    if (!kind) __builtin_trap();
    const int32_t numRecords = dataFile.GetNumRecords(source);
    if (numRecords < 1) __builtin_trap();
    const uint8_t* first = nullptr;
    if (dataFile.GetRecord(0, source, first) != 0) __builtin_trap();
    const uint8_t* record = nullptr;
    for (int32_t i = 0; i < numRecords; ++i) {
        if (dataFile.GetRecord(i, source, record) != 0) __builtin_trap();
        CheckRecord(dataFile, source, i, first, record, kind->recordSize, kind->timestampOffset, fileSize);
    }
    if (dataFile.GetRecord(numRecords, source, record) == 0) __builtin_trap();
    if (dataFile.CopyRecords(numRecords, 1, source, nullptr) == 0) __builtin_trap();
    dataFile.ReleaseRecords(0, numRecords, source);

    const uint8_t* header = nullptr;
    if (dataFile.GetHeader(source, header) != 0) __builtin_trap();
    uint32_t sum = 0;
    for (int32_t b = 0; b < HeaderSize; ++b) sum += header[b];
    checksum = checksum + sum;

    std::string value;
    for (const char* keyword : {"", "-", " ", "\r\n", "File", "######## Vestimark", "-Keyword"})
        dataFile.GetHeaderValue(source, keyword, value);

    int64_t firstTime = 0, lastTime = 0;
    dataFile.GetTimeRange(firstTime, lastTime);
    int64_t lastRecordTime = 0, middleTime = 0;
    if (dataFile.GetTimestamp(numRecords - 1, source, lastRecordTime) != 0) __builtin_trap();
    if (dataFile.GetTimestamp(numRecords / 2, source, middleTime) != 0) __builtin_trap();
    // Times around those in the file, with two's-complement wrap-around.
    auto plus = [](int64_t time, int64_t delta) {
        return static_cast<int64_t>(static_cast<uint64_t>(time) + static_cast<uint64_t>(delta));
    };
    const int64_t times[] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0, -1,
                             firstTime, lastTime, plus(firstTime, 1), plus(lastTime, -1), middleTime,
                             plus(middleTime, 1), plus(middleTime, -1), lastRecordTime,
                             (firstTime / 2) + (lastTime / 2)};
    for (int64_t time : times) {
        int32_t index = -1;
        if (dataFile.GetRecordAtTime(time, source, record, index) != 0) __builtin_trap();
        if (index < 0 || index >= numRecords) __builtin_trap();
        CheckRecord(dataFile, source, index, first, record, kind->recordSize, kind->timestampOffset, fileSize);
    }
    if (dataFile.Close(source) != 0 || dataFile.GetNumSources() != 0) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    WriteInput(setup.Path("input"), data, size);
    for (const char* extension : Extensions) {
        const std::string path = setup.Path(extension);
        DataFile dataFile;
        if (dataFile.Open(path) == 0) {
            Exercise(dataFile, size);
        } else if (dataFile.GetNumSources() != 0) {
            __builtin_trap();
        }
    }
    return 0;
}

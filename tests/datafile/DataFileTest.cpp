// The data file object: sources opened, served, closed, saved and loaded.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using Messages = std::vector<std::string>;
using test::TempDir;

// Logged when a file is refused as being of no known kind. The refusal cases below expect it
// alone, or after a lower-level failure message.
constexpr char NotVestimark[] = "Unable to locate Vestimark data in file.  Are you sure this is a vestimark file?";
// Appears alone when a configuration file runs out of bytes. It also appears as a prefix, directly
// followed by an errno number, when the read itself fails.
constexpr char ReadConfig[] = "Unable to read data source information from configuration file";

// Open descriptors and mapped views of files under `folder`, to show that
// every path gives back what it took.
struct Resources {
    // Descriptors in /proc/self/fd whose link target starts with the folder path.
    size_t descriptors;
    // Lines of /proc/self/maps that mention the folder. One file may span several lines, so only
    // before/after equality is meaningful.
    size_t mappings;
    // The defaulted comparison lets tests compare a before snapshot with an after snapshot in a
    // single EXPECT_EQ.
    bool operator==(const Resources&) const = default;
};
// Counts this process's descriptors and mappings under `folder`, so a test can show that a path
// gave back everything it took.
Resources ResourcesUnder(const std::string& folder) {
    Resources counted{0, 0};
#ifdef _WIN32
    // Nothing to count them by: no /proc.
    (void)folder;
    // Both counts stay zero here, so every before/after comparison on Windows holds trivially.
    return counted;
#endif
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error_code overload keeps an entry that vanished or cannot be read from throwing;
        // such an entry is simply not counted.
        auto target = std::filesystem::read_symlink(entry.path(), error);
        // rfind with position 0 matches only at the start, so this is a prefix test on the target
        // path.
        if (!error && target.string().rfind(folder, 0) == 0) ++counted.descriptors;
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(folder) != std::string::npos) ++counted.mappings;
    return counted;
}

// Evenly spaced timestamps. With the defaults, four values are 1000, 1010, 1020, 1030, which is
// why record 3 of kept.qvt reads 1030 later.
std::vector<int64_t> Timestamps(size_t count, int64_t first = 1000, int64_t step = 10) {
    std::vector<int64_t> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = first + static_cast<int64_t>(i) * step;
    return values;
}

class DataFileTest : public ::testing::Test {
protected:
    // Record i of a file written here has timestamp 1000 + 10 * i. Tests compute their expected
    // records and times from that.
    std::string Video(const std::string& name, size_t count, bool withHeader = true) {
        return test::WriteVideoFile(dir.File(name), Timestamps(count), withHeader);
    }
    // Writes raw bytes under the temporary folder, for files no record writer would produce.
    std::string Bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir.File(name);
        test::WriteFileBytes(path, bytes);
        return path;
    }
    // The status is checked with EXPECT, so a failure is reported but the test goes on, comparing
    // an empty name.
    std::string Name(int32_t source) {
        std::string name;
        EXPECT_EQ(dataFile.GetFileName(source, name), 0);
        return name;
    }
    // Requires both lookups to succeed. It returns 0 when GetRecord left the pointer null, so a
    // failed lookup cannot pass as a real timestamp.
    int64_t TimestampOfRecord(int32_t source, int32_t index) {
        const uint8_t* record = nullptr;
        EXPECT_EQ(dataFile.GetRecord(index, source, record), 0);
        int64_t timestamp = 0;
        EXPECT_EQ(dataFile.GetTimestamp(index, source, timestamp), 0);
        return record ? timestamp : 0;
    }

    // Members are destroyed in reverse order. dataFile goes first, while the sink is still
    // installed and the folder still exists.
    TempDir dir;
    RecordingMessageSink sink;
    // Installed before dataFile is built, so every message the object logs, including during its
    // destruction, lands in `sink`.
    ScopedMessageSink scoped{sink};
    DataFile dataFile;
};

// A file written with contentType's layout, named "file." plus fileName, must open as expectedType
// with `count` records.
struct KindCase {
    const char* name;
    const char* fileName;
    int32_t contentType;  // the layout written
    bool withHeader;
    size_t count;
    int32_t expectedType;
};

// Every extension in the table must open with and without a header block. For .dat, the type must
// be found from the content.
TEST_F(DataFileTest, OpensEveryKindWithAndWithoutHeaderBlock) {
    std::vector<KindCase> cases;
    // Seven records per known type; the extension gives the type directly.
    for (const FileTypeInfo& info : KnownFileTypes) {
        for (bool withHeader : {true, false})
            cases.push_back({info.extension, info.extension, info.code, withHeader, 7, info.code});
    }
    // A .dat file has no type of its own. As the case names say, these cases rely on the file size
    // or on probing the records; the record counts are chosen to exercise each route.
    cases.push_back({"dat by size", "dat", FileTypeQvt, false, 3, FileTypeQvt});
    cases.push_back({"dat by size after the header block", "dat", FileTypeQcs, true, 3, FileTypeQcs});
    cases.push_back({"dat by probe after the header block", "dat", FileTypeQtt, true, 100, FileTypeQtt});
    cases.push_back({"dat by probe, last row", "dat", FileTypeQts, false, 38, FileTypeQts});
    cases.push_back({"dat by probe, video records", "dat", FileTypeQvt, true, 10, FileTypeQvt});
    for (const auto& c : cases) {
        test::RecordFileSpec fileSpec;
        fileSpec.fileType = c.contentType;
        fileSpec.withHeader = c.withHeader;
        fileSpec.timestamps = Timestamps(c.count, 5000, 33);
        std::string path = test::WriteRecordFile(dir.File(std::string("file.") + c.fileName), fileSpec);
        // Declared inside the loop body, so it closes its file before the next case rewrites a
        // file of the same name.
        DataFile one;
        ASSERT_EQ(one.Open(path), 0) << c.name;
        int32_t type = 0;
        EXPECT_EQ(one.GetFileType(0, type), 0);
        EXPECT_EQ(type, c.expectedType) << c.name;
        EXPECT_EQ(one.GetNumRecords(0), static_cast<int32_t>(c.count)) << c.name;
        EXPECT_EQ(one.HasHeader(0), c.withHeader) << c.name;
        std::vector<int64_t> timestamps(c.count);
        ASSERT_EQ(one.GetTimestamps(0, static_cast<int32_t>(c.count), 0, timestamps.data()), 0);
        // Timestamps written as 5000 + 33 * i must read back unchanged whichever way the type was
        // found.
        EXPECT_EQ(timestamps, fileSpec.timestamps) << c.name;
    }
    // No accepted kind may log anything.
    EXPECT_EQ(sink.messages, Messages{});
}

// Expected status, and the exact messages in order, for one file that must be refused.
struct RefusalCase {
    const char* name;
    std::string path;
    int32_t status;
    Messages messages;
};

TEST_F(DataFileTest, RefusedFilesAddNoSourceAndKeepNothingOpen) {
    // Starts with a text header marker followed by spaces, so the file is not taken as a binary
    // header block.
    std::vector<uint8_t> textHeader(3 * 1828, ' ');
    const std::string marker = "%%BEGINHEADER";
    std::copy(marker.begin(), marker.end(), textHeader.begin());
    // A real header block cut to 1000 bytes. The header read fails short, and its message reports
    // the 1000 bytes read.
    std::vector<uint8_t> shortHeader = test::MakeHeader("");
    shortHeader.resize(1000);
    const RefusalCase cases[] = {
        {"header block without records", Video("empty.qvt", 0), ErrInvalidRequest, {"Empty File.  NumRecs = 0."}},
        {"extension outside the table", Video("a.bin", 3), ErrNotLoaded, {NotVestimark}},
        {"missing file", dir.File("missing.qvt"), ENOENT,
         {"Error opening file; microsoft error code:2 (" + dir.File("missing.qvt") + ": No such file or directory)"}},
        {"empty file", Bytes("zero.qvt", {}), ErrNotLoaded,
         {"Error creating file mapping, last error = " + std::to_string(EINVAL) + " (" + dir.File("zero.qvt") +
              ": Invalid argument)",
          NotVestimark}},
        {"text header", Bytes("text.qvt", textHeader), ErrNotLoaded, {NotVestimark}},
        {"dat file of no kind", Bytes("zeros.dat", std::vector<uint8_t>(5 * 304, 0)), ErrNotLoaded,
         {NotVestimark}},
        {"header block cut short", Bytes("short.qvt", shortHeader), ErrNotLoaded,
         {"Insufficient read length.  Likely corrupt header or invalid file.  Bytes read:1000", NotVestimark}},
        // A folder opens for reading here, and its first read fails; Windows
        // refuses to open it.
#ifdef _WIN32
        {"folder", dir.Path(), EISDIR,
         {"Error opening file; microsoft error code:" + std::to_string(EISDIR) + " (" + dir.Path() +
          ": Is a directory)"}},
#else
        {"folder", dir.Path(), EISDIR,
         {"Exception opening file; microsoft error code:" + std::to_string(EISDIR) + " (" + dir.Path() +
          ": Is a directory)"}},
#endif
    };
    // A good source is opened first. Each refusal must leave it as source 0, with its records
    // readable.
    const std::string kept = Video("kept.qvt", 4);
    ASSERT_EQ(dataFile.Open(kept), 0);
    // Taken after kept.qvt is open, so its descriptor and mapping are part of the baseline.
    const Resources before = ResourcesUnder(dir.Path());
    for (const auto& c : cases) {
        // Cleared per case so each refusal's messages are compared on their own.
        sink.messages.clear();
        EXPECT_EQ(dataFile.Open(c.path), c.status) << c.name;
        EXPECT_EQ(sink.messages, c.messages) << c.name;
        EXPECT_EQ(dataFile.GetNumSources(), 1) << c.name;
        EXPECT_EQ(Name(0), kept);
        // Unchanged counts show that every refused open closed and unmapped whatever it had
        // reached.
        EXPECT_EQ(ResourcesUnder(dir.Path()), before) << c.name;
    }
    // Record 3 still reads 1000 + 10 * 3 after all the refusals.
    EXPECT_EQ(TimestampOfRecord(0, 3), 1030);
}

TEST_F(DataFileTest, FileFailuresDuringOpeningBecomeStatuses) {
    const std::string path = Video("a.qvt", 3);
    // Taken before any open, so both failures must release everything.
    const Resources before = ResourcesUnder(dir.Path());
    {
        // The buffer opens the file again by name; that second open fails.
        fault::Scoped failBufferOpen(fault::Operation::Open, EACCES, "a.qvt", 1);
        // The failed buffer open logs a permission error, then NotVestimark, and returns
        // ErrNotLoaded rather than the errno.
        EXPECT_EQ(dataFile.Open(path), ErrNotLoaded);
    }
    {
        // Closing the first file object, before the buffer takes over, fails.
        fault::Scoped failClose(fault::Operation::Close, EIO, "a.qvt");
        // Unlike the failed buffer open, the close failure is returned as its own errno, with a
        // single message.
        EXPECT_EQ(dataFile.Open(path), EIO);
    }
    EXPECT_EQ(sink.messages,
              (Messages{"Error opening file; Is the file/path name correct? Win Err:13 (" + path + ": Permission denied)",
                        NotVestimark, "Exception opening file; microsoft error code:5 (" + path + ": Input/output error)"}));
    // Neither failed open added a source.
    EXPECT_EQ(dataFile.GetNumSources(), 0);
    EXPECT_EQ(ResourcesUnder(dir.Path()), before);
    // With both faults out of scope the same file opens normally, so the failures left no state
    // behind.
    EXPECT_EQ(dataFile.Open(path), 0);
}

// `records` lists the record numbers expected in the time index, first to last.
struct IndexCase {
    int32_t numRecords;
    std::vector<int32_t> records;
};

TEST_F(DataFileTest, TimeIndexHoldsEveryStepthRecordAndTheLast) {
    // Under 200 records only the first and last record are listed, and a one-record file lists
    // record 0 twice. 200 and 250 records split in steps of 100 and 125.
    const IndexCase cases[] = {
        {1, {0, 0}}, {99, {0, 98}}, {100, {0, 99}}, {199, {0, 198}}, {200, {0, 100, 199}}, {250, {0, 125, 249}},
    };
    for (const auto& c : cases) {
        DataFile one;
        ASSERT_EQ(one.Open(Video("i.qvt", static_cast<size_t>(c.numRecords))), 0);
        std::vector<int32_t> records;
        std::vector<int64_t> timestamps;
        ASSERT_EQ(one.GetTimeIndex(0, records, timestamps), 0);
        EXPECT_EQ(records, c.records) << c.numRecords;
        // Each index time is the timestamp of its record: Video writes 1000 + 10 * record.
        for (size_t j = 0; j < records.size(); ++j) EXPECT_EQ(timestamps[j], 1000 + 10 * records[j]);
    }
}

TEST_F(DataFileTest, TimeIndexOfTwoMillionRecordsHasTenThousandAndOneEntries) {
    test::RecordFileSpec fileSpec;
    fileSpec.fileType = FileTypeQts;
    fileSpec.withHeader = false;
    // Timestamps are 7 + 3 * i for two million records, with no header block.
    fileSpec.timestamps = Timestamps(2000000, 7, 3);
    ASSERT_EQ(dataFile.Open(test::WriteRecordFile(dir.File("big.qts"), fileSpec)), 0);
    std::vector<int32_t> records;
    std::vector<int64_t> timestamps;
    ASSERT_EQ(dataFile.GetTimeIndex(0, records, timestamps), 0);
    ASSERT_EQ(records.size(), 10001u);
    // The first 10000 entries fall every 200 records. The last record is appended as entry 10001.
    for (size_t j = 0; j < 10000; ++j) ASSERT_EQ(records[j], static_cast<int32_t>(200 * j));
    EXPECT_EQ(records.back(), 1999999);
    EXPECT_EQ(timestamps.back(), 7 + 3 * 1999999);
    // Entry 5000 is record 200 * 5000 = 1000000, whose timestamp is 7 + 3 * 1000000.
    EXPECT_EQ(timestamps[5000], 7 + 3 * 1000000);
    int64_t first = 0, last = 0;
    // The range runs from the first record's timestamp to the last one's.
    dataFile.GetTimeRange(first, last);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 7 + 3 * 1999999);
}

TEST_F(DataFileTest, GetRecordChecksBothIndices) {
    const std::string path = Video("a.qvt", 12);
    ASSERT_EQ(dataFile.Open(path), 0);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    const uint8_t* record = nullptr;
    ASSERT_EQ(dataFile.GetRecord(0, 0, record), 0);
    // The record pointer lands on the file's bytes right after the header block.
    EXPECT_TRUE(std::equal(record, record + VideoRecordSize, bytes.begin() + HeaderSize));
    ASSERT_EQ(dataFile.GetRecord(11, 0, record), 0);
    // The last record is the final VideoRecordSize bytes of the file.
    EXPECT_TRUE(std::equal(record, record + VideoRecordSize, bytes.end() - VideoRecordSize));
    const uint8_t* untouched = record;
    // Four failing calls follow. Each must leave the pointer as it was and log its own message:
    // two for record indices, two for source indices.
    EXPECT_EQ(dataFile.GetRecord(12, 0, record), ErrInvalidRequest);
    EXPECT_EQ(dataFile.GetRecord(-1, 0, record), ErrInvalidRequest);
    EXPECT_EQ(dataFile.GetRecord(0, 1, record), ErrInvalidRequest);
    EXPECT_EQ(dataFile.GetRecord(0, -1, record), ErrInvalidRequest);
    EXPECT_EQ(record, untouched);
    EXPECT_EQ(sink.messages, (Messages{"Attempting to request record past end of file; record index = 12",
                                       "Attempting to request record past end of file; record index = -1",
                                       "Attempting to display invalid data source; Data source index = 1",
                                       "Attempting to display invalid data source; Data source index = -1"}));
}

// Expected answers are the last record whose time is not above the query, clamped to 0 below the
// first record and to 249 above the last. For example, 1075 lies between record 7 (1070) and
// record 8 (1080), so it gives 7. The value 2250 hits index entry 125 exactly.
TEST_F(DataFileTest, RecordAtTimeIsTheLastNotAboveTheTime) {
    // 250 records at 1000, 1010, ..., 3490: index entries 0, 125 and 249.
    ASSERT_EQ(dataFile.Open(Video("a.qvt", 250)), 0);
    const struct {
        int64_t time;
        int32_t expected;
    } cases[] = {
        {std::numeric_limits<int64_t>::min(), 0}, {999, 0},   {1000, 0},   {1001, 0},   {1075, 7},
        {1080, 8},                                {2249, 124}, {2250, 125}, {2255, 125}, {3005, 200},
        {3480, 248},                              {3489, 248}, {3490, 249}, {3491, 249},
        {std::numeric_limits<int64_t>::max(), 249},
    };
    for (const auto& c : cases) {
        const uint8_t* record = nullptr;
        int32_t index = -1;
        ASSERT_EQ(dataFile.GetRecordAtTime(c.time, 0, record, index), 0) << c.time;
        EXPECT_EQ(index, c.expected) << c.time;
        const uint8_t* byIndex = nullptr;
        ASSERT_EQ(dataFile.GetRecord(c.expected, 0, byIndex), 0);
        // The returned pointer must be the same one GetRecord gives for that index.
        EXPECT_EQ(record, byIndex) << c.time;
    }
    const uint8_t* record = nullptr;
    int32_t index = 0;
    // Only one source is open, so source 1 is refused and logged.
    EXPECT_EQ(dataFile.GetRecordAtTime(1000, 1, record, index), ErrInvalidRequest);
    EXPECT_EQ(sink.messages, Messages{"Attempting to display invalid data source; Data source index = 1"});
}

TEST_F(DataFileTest, RecordAtTimeStaysInsideAnUnorderedSource) {
    // Timestamps that jump back across index entries: answers may be any
    // record, but never one outside the file.
    std::vector<int64_t> times = Timestamps(450, 1000, 10);
    // These changes put the file out of time order around index entries 125, 250 and 375.
    times[200] = 50;
    times[225] = 9000;
    times[300] = 1000;
    ASSERT_EQ(dataFile.Open(test::WriteVideoFile(dir.File("u.qvt"), times)), 0);
    // Only the bounds and the silence are checked. The exact record for an out-of-order file is
    // not fixed.
    for (int64_t time : {int64_t{40}, int64_t{50}, int64_t{1005}, int64_t{3000}, int64_t{8999}, int64_t{9000}}) {
        const uint8_t* record = nullptr;
        int32_t index = -1;
        ASSERT_EQ(dataFile.GetRecordAtTime(time, 0, record, index), 0);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 450);
    }
    EXPECT_EQ(sink.messages, Messages{});
}

TEST_F(DataFileTest, CloseMovesTheLastSourceIntoTheFreedNumber) {
    // Taken before any open, so closing all three must return to this baseline.
    const Resources before = ResourcesUnder(dir.Path());
    const std::string a = Video("a.qvt", 3), b = Video("b.qvt", 150), c = Video("c.qvt", 250);
    ASSERT_EQ(dataFile.Open(a), 0);
    ASSERT_EQ(dataFile.Open(b), 0);
    ASSERT_EQ(dataFile.Open(c), 0);
    // Closing source 0 moves the last source, c, into number 0, while b keeps number 1.
    ASSERT_EQ(dataFile.Close(0), 0);
    EXPECT_EQ(dataFile.GetNumSources(), 2);
    EXPECT_EQ(Name(0), c);
    EXPECT_EQ(Name(1), b);
    // The moved source keeps its buffer and time index.
    EXPECT_EQ(dataFile.GetNumRecords(0), 250);
    const uint8_t* record = nullptr;
    int32_t index = -1;
    // 2255 gives record 125, as in the ordered test: the moved source's index still matches its
    // records.
    ASSERT_EQ(dataFile.GetRecordAtTime(2255, 0, record, index), 0);
    EXPECT_EQ(index, 125);
    // Only numbers 0 and 1 exist now; out-of-range closes fail without logging.
    EXPECT_EQ(dataFile.Close(2), ErrInvalidRequest);
    EXPECT_EQ(dataFile.Close(-1), ErrInvalidRequest);
    // Closing the last number moves nothing, so c stays at 0.
    ASSERT_EQ(dataFile.Close(1), 0);
    EXPECT_EQ(dataFile.GetNumSources(), 1);
    EXPECT_EQ(Name(0), c);
    ASSERT_EQ(dataFile.Close(0), 0);
    EXPECT_EQ(dataFile.GetNumSources(), 0);
    EXPECT_EQ(ResourcesUnder(dir.Path()), before);
    EXPECT_EQ(sink.messages, Messages{});
}

TEST_F(DataFileTest, DestructionReleasesEverySource) {
#ifdef _WIN32
    GTEST_SKIP() << "counts descriptors and mappings in /proc";
#endif
    const Resources before = ResourcesUnder(dir.Path());
    {
        DataFile many;
        // Each open source holds one descriptor under the folder, so five opens add exactly five.
        for (int i = 0; i < 5; ++i) ASSERT_EQ(many.Open(Video("a" + std::to_string(i) + ".qvt", 3)), 0);
        EXPECT_EQ(ResourcesUnder(dir.Path()).descriptors, before.descriptors + 5);
    }
    // Leaving the scope destroys `many`, which must release all five.
    EXPECT_EQ(ResourcesUnder(dir.Path()), before);
}

TEST_F(DataFileTest, QueriesOfASource) {
    const std::string headed = Video("Track.qvt", 3);
    ASSERT_EQ(dataFile.Open(headed), 0);
    ASSERT_EQ(dataFile.Open(Video("plain.qvt", 3, false)), 0);
    int32_t source = 7;
    // A found source writes its number into `source`.
    EXPECT_EQ(dataFile.FindSource(headed, source), 0);
    EXPECT_EQ(source, 0);
    // The match is on the exact path, so a name differing only in letter case is not found, and
    // `source` is set to -1.
    EXPECT_EQ(dataFile.FindSource(dir.File("track.qvt"), source), ErrFailed);
    EXPECT_EQ(source, -1);
    std::string value;
    EXPECT_EQ(dataFile.GetHeaderValue(0, "-Keyword", value), 0);
    // Read from the header block the test writer put in Track.qvt.
    EXPECT_EQ(value, "Value");
    // plain.qvt has no header block, so keyword lookup fails.
    EXPECT_EQ(dataFile.GetHeaderValue(1, "-Keyword", value), ErrInvalidRequest);
    const uint8_t* header = nullptr;
    ASSERT_EQ(dataFile.GetHeader(0, header), 0);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(headed);
    EXPECT_TRUE(std::equal(header, header + HeaderSize, bytes.begin()));
    ASSERT_EQ(dataFile.GetHeader(1, header), 0);
    // A headerless source still answers GetHeader, with HeaderSize zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(header, header + HeaderSize), std::vector<uint8_t>(HeaderSize, 0));
    EXPECT_EQ(Name(1), dir.File("plain.qvt"));
}

TEST_F(DataFileTest, IndexOutOfRangeOutsideRecordAccessIsSilent) {
    ASSERT_EQ(dataFile.Open(Video("a.qvt", 3)), 0);
    // -1 and 1 are outside the one open source; 256 is beyond MaxSources.
    for (int32_t bad : {-1, 1, 256}) {
        int32_t type = 0;
        std::string text;
        const uint8_t* header = nullptr;
        // File type and file name report ErrNoSuchSource; the other accessors report
        // ErrInvalidRequest.
        EXPECT_EQ(dataFile.GetFileType(bad, type), ErrNoSuchSource);
        EXPECT_EQ(dataFile.GetFileName(bad, text), ErrNoSuchSource);
        EXPECT_EQ(dataFile.GetHeaderValue(bad, "-Keyword", text), ErrInvalidRequest);
        EXPECT_EQ(dataFile.GetNumRecords(bad), ErrInvalidRequest);
        EXPECT_EQ(dataFile.GetHeader(bad, header), ErrInvalidRequest);
        EXPECT_FALSE(dataFile.HasHeader(bad));
        int64_t timestamp = 0;
        uint8_t bytes[VideoRecordSize];
        EXPECT_EQ(dataFile.GetTimestamp(0, bad, timestamp), ErrInvalidRequest);
        EXPECT_EQ(dataFile.CopyRecords(0, 1, bad, bytes), ErrInvalidRequest);
        dataFile.ReleaseRecords(0, 1, bad);
    }
    // Unlike GetRecord, none of these calls logs on a bad source number.
    EXPECT_EQ(sink.messages, Messages{});
}

// Readers of whole files copy runs of records, read timestamps in bulk and
// let go of the memory behind them; records read after that are unchanged.
TEST_F(DataFileTest, WholeFileReadersServeTheFileBytes) {
    for (bool withHeader : {true, false}) {
        // Enough records that letting go of a range covers whole pages.
        const size_t count = 40;
        test::RecordFileSpec fileSpec;
        fileSpec.withHeader = withHeader;
        fileSpec.timestamps = Timestamps(count, 1000, 7);
        const std::string path = test::WriteRecordFile(dir.File("w.qvt"), fileSpec);
        const std::vector<uint8_t> file = test::ReadFileBytes(path);
        // Offset of record 0 in the file bytes.
        const size_t start = withHeader ? HeaderSize : 0;
        DataFile one;
        ASSERT_EQ(one.Open(path), 0);

        struct Range {
            int32_t first, count;
            int32_t status;
        };
        // The cases are: the whole file, a middle run, the last record, an empty run at the end, a
        // run one past the end, a negative first index, and a negative count.
        for (const Range& r : {Range{0, 40, 0}, Range{5, 3, 0}, Range{39, 1, 0}, Range{40, 0, 0},
                               Range{39, 2, ErrInvalidRequest}, Range{-1, 2, ErrInvalidRequest},
                               Range{0, -1, ErrInvalidRequest}}) {
            SCOPED_TRACE(std::to_string(r.first) + "+" + std::to_string(r.count));
            // One spare byte set to 0xEE catches writes past the run. std::max keeps the size
            // valid for the negative count.
            std::vector<uint8_t> bytes(static_cast<size_t>(std::max(r.count, 0)) * VideoRecordSize + 1, 0xEE);
            std::vector<int64_t> stamps(static_cast<size_t>(std::max(r.count, 0)) + 1, -5);
            ASSERT_EQ(one.CopyRecords(r.first, r.count, 0, bytes.data()), r.status);
            ASSERT_EQ(one.GetTimestamps(r.first, r.count, 0, stamps.data()), r.status);
            // For refused ranges, only the status is checked, not the buffers.
            if (r.status != 0) continue;
            // Record r.first begins at start + r.first * VideoRecordSize in the file bytes.
            const auto from = file.begin() + static_cast<std::ptrdiff_t>(start + r.first * VideoRecordSize);
            EXPECT_TRUE(std::equal(from, from + r.count * VideoRecordSize, bytes.begin()));
            EXPECT_EQ(bytes.back(), 0xEE);  // nothing written past the run
            EXPECT_TRUE(std::equal(stamps.begin(), stamps.end() - 1, fileSpec.timestamps.begin() + r.first));
        }
        // The first call releases all 40 records; reads afterwards must still return the file's
        // own values.
        one.ReleaseRecords(0, 40, 0);
        one.ReleaseRecords(3, 50, 0);  // outside the file: nothing happens
        int64_t last = 0;
        ASSERT_EQ(one.GetTimestamp(39, 0, last), 0);
        EXPECT_EQ(last, fileSpec.timestamps[39]);
        const uint8_t* record = nullptr;
        ASSERT_EQ(one.GetRecord(0, 0, record), 0);
        EXPECT_TRUE(std::equal(record, record + VideoRecordSize, file.begin() + static_cast<std::ptrdiff_t>(start)));
    }
    EXPECT_EQ(sink.messages, Messages{});
}

TEST_F(DataFileTest, TimeRangeSpansEverySource) {
    int64_t first = 0, last = 0;
    // With no sources open, the range reads 1 to 1000000.
    dataFile.GetTimeRange(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1000000);
    ASSERT_EQ(dataFile.Open(test::WriteVideoFile(dir.File("a.qvt"), Timestamps(300, 500, 2))), 0);
    ASSERT_EQ(dataFile.Open(test::WriteVideoFile(dir.File("b.qvt"), Timestamps(10, 100, 70))), 0);
    dataFile.GetTimeRange(first, last);
    EXPECT_EQ(first, 100);
    // a spans 500 to 500 + 2 * 299 = 1098, and b spans 100 to 730. Together that gives 100 to
    // 1098.
    EXPECT_EQ(last, 1098);
}

TEST_F(DataFileTest, TheTwoHundredFiftySeventhSourceIsRefused) {
    const std::string path = Video("a.qvt", 2);
    // Every open of the same path adds a separate source.
    for (int i = 0; i < MaxSources; ++i) ASSERT_EQ(dataFile.Open(path), 0) << i;
    EXPECT_EQ(dataFile.Open(path), ErrInvalidRequest);
    EXPECT_EQ(dataFile.GetNumSources(), MaxSources);
    // The 257th open is refused with this message and ErrInvalidRequest.
    EXPECT_EQ(sink.messages,
              Messages{"Unable to open another data source; the number of open data sources is already 256"});
    // Closing from the highest number down means no source is moved on a close.
    for (int i = MaxSources - 1; i >= 0; --i) ASSERT_EQ(dataFile.Close(i), 0);
    // After every close, no descriptor under the folder stays open.
    EXPECT_EQ(ResourcesUnder(dir.Path()).descriptors, 0u);
}

// Configuration files.

std::vector<uint8_t> ConfigBytes(int32_t count, const std::vector<std::string>& names) {
    // The layout is a four-byte little-endian count, then one zero-padded ConfigEntrySize entry
    // per name.
    std::vector<uint8_t> bytes(4 + names.size() * ConfigEntrySize, 0);
    // The count is written independently of `names`, so tests can build files whose count
    // disagrees with the entries. For example, -5 becomes the bytes FB FF FF FF.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
    for (size_t i = 0; i < names.size(); ++i)
        std::copy(names[i].begin(), names[i].end(), bytes.begin() + 4 + static_cast<ptrdiff_t>(i * ConfigEntrySize));
    return bytes;
}

TEST_F(DataFileTest, SavedSourcesLoadBackInOrder) {
    const std::string a = Video("a.qvt", 3), b = Video("b.qvt", 250, false);
    ASSERT_EQ(dataFile.Open(a), 0);
    ASSERT_EQ(dataFile.Open(b), 0);
    const std::string config = dir.File("sources.cfg");
    {
        File out;
        ASSERT_EQ(out.Open(config, File::Mode::Create), 0);
        ASSERT_EQ(dataFile.SaveSources(out), 0);
    }
    // Sources are saved in number order, each as a fixed-size entry.
    EXPECT_EQ(test::ReadFileBytes(config), ConfigBytes(2, {a, b}));

    DataFile loaded;
    File in;
    ASSERT_EQ(in.Open(config, File::Mode::Read), 0);
    ASSERT_EQ(loaded.LoadSources(in), 0);
    ASSERT_EQ(loaded.GetNumSources(), 2);
    std::string name;
    loaded.GetFileName(0, name);
    EXPECT_EQ(name, a);
    loaded.GetFileName(1, name);
    EXPECT_EQ(name, b);
    // The headerless b keeps all 250 records after loading.
    EXPECT_EQ(loaded.GetNumRecords(1), 250);
    EXPECT_EQ(sink.messages, Messages{});
}

TEST_F(DataFileTest, SavedNamesAreCutTo259Characters) {
    const std::string folder = dir.File(std::string(200, 'f'));
    std::filesystem::create_directory(folder);
    const std::string longName = test::WriteVideoFile(folder + "/" + std::string(100, 'n') + ".qvt", {1, 2});
    // A 200-character folder plus a 100-character file name makes the full path longer than 259
    // characters.
    ASSERT_GT(longName.size(), 259u);
    ASSERT_EQ(dataFile.Open(longName), 0);
    const std::string config = dir.File("sources.cfg");
    {
        File out;
        ASSERT_EQ(out.Open(config, File::Mode::Create), 0);
        ASSERT_EQ(dataFile.SaveSources(out), 0);
    }
    // Only the first 259 characters are saved, and the rest of the fixed entry stays zero.
    EXPECT_EQ(test::ReadFileBytes(config), ConfigBytes(1, {longName.substr(0, 259)}));

    DataFile none;
    ASSERT_EQ(dataFile.Close(0), 0);
    {
        File out;
        ASSERT_EQ(out.Open(config, File::Mode::Create), 0);
        // An object with no sources saves just a zero count.
        ASSERT_EQ(none.SaveSources(out), 0);
    }
    EXPECT_EQ(test::ReadFileBytes(config), ConfigBytes(0, {}));
}

struct LoadCase {
    const char* name;
    std::vector<uint8_t> config;
    int32_t status;
    Messages messages;
    std::vector<std::string> loaded;
};

TEST_F(DataFileTest, LoadingStopsAtTheFirstEntryThatFailsAndKeepsWhatLoaded) {
    const std::string a = Video("a.qvt", 3), b = Video("b.qvt", 4), empty = Video("e.qvt", 0);
    const std::string bad = Video("bad.bin", 3), missing = dir.File("missing.qvt");
    std::vector<uint8_t> cutEntry = ConfigBytes(2, {a, b});
    cutEntry.resize(cutEntry.size() - 1);
    // Loading reads entries in order and stops at the first that fails, keeping the sources before
    // it. A count above 256 is logged, yet entries are still read until the bytes run out. A
    // negative count loads nothing and returns 0.
    const LoadCase cases[] = {
        {"three entries", ConfigBytes(3, {a, b, a}), 0, {}, {a, b, a}},
        {"no entries", ConfigBytes(0, {}), 0, {}, {}},
        {"empty file", {}, ErrFailed, {ReadConfig}, {}},
        {"count cut short", {2, 0}, ErrFailed, {ReadConfig}, {}},
        {"fewer entries than counted", ConfigBytes(2, {a}), ErrFailed, {ReadConfig}, {a}},
        {"last entry cut short", cutEntry, ErrFailed, {ReadConfig}, {a}},
        {"count above 256", ConfigBytes(300, {a, b}), ErrFailed,
         {"Invalid Number of data sources listed in configuration file, number was:300", ReadConfig}, {a, b}},
        {"negative count", ConfigBytes(-5, {a}), 0,
         {"Invalid Number of data sources listed in configuration file, number was:-5"}, {}},
        {"missing file", ConfigBytes(3, {a, missing, b}), ENOENT,
         {"Error opening file; microsoft error code:2 (" + missing + ": No such file or directory)"}, {a}},
        {"file of no kind", ConfigBytes(3, {a, bad, b}), ErrNotLoaded, {NotVestimark}, {a}},
        {"file without records", ConfigBytes(3, {b, empty, a}), ErrInvalidRequest, {"Empty File.  NumRecs = 0."},
         {b}},
        {"first entry fails", ConfigBytes(2, {bad, a}), ErrNotLoaded, {NotVestimark}, {}},
    };
    const Resources before = ResourcesUnder(dir.Path());
    for (const auto& c : cases) {
        // Every case rewrites the same configuration file name.
        const std::string config = Bytes("load.cfg", c.config);
        sink.messages.clear();
        {
            // Scoped so the loaded sources are closed before the resource check below.
            DataFile loading;
            File in;
            ASSERT_EQ(in.Open(config, File::Mode::Read), 0);
            EXPECT_EQ(loading.LoadSources(in), c.status) << c.name;
            EXPECT_EQ(sink.messages, c.messages) << c.name;
            std::vector<std::string> names;
            for (int32_t i = 0; i < loading.GetNumSources(); ++i) {
                std::string name;
                EXPECT_EQ(loading.GetFileName(i, name), 0);
                names.push_back(name);
                // Only files with records may load; the empty file stopped the load instead.
                EXPECT_GT(loading.GetNumRecords(i), 0);
            }
            EXPECT_EQ(names, c.loaded) << c.name;
        }
        EXPECT_EQ(ResourcesUnder(dir.Path()), before) << c.name;
    }
}

TEST_F(DataFileTest, ConfigurationFileFailuresBecomeStatuses) {
    const std::string config = dir.File("sources.cfg");
    ASSERT_EQ(dataFile.Open(Video("a.qvt", 3)), 0);
    {
        // A file open only for writing cannot be read.
        File writeOnly;
        ASSERT_EQ(writeOnly.Open(config, File::Mode::Create), 0);
        DataFile loading;
        // Reading a write-only file fails with EBADF, which is returned as is.
        EXPECT_EQ(loading.LoadSources(writeOnly), EBADF);
    }
    {
        // The entry after the count cannot be written; the count stays.
        fault::Scoped failEntry(fault::Operation::Write, ENOSPC, "sources.cfg", 1);
        File out;
        ASSERT_EQ(out.Open(config, File::Mode::Create), 0);
        // The count is written, then the entry write fails with ENOSPC, which is returned.
        EXPECT_EQ(dataFile.SaveSources(out), ENOSPC);
    }
    // The failed save leaves the file holding only the count of 1.
    EXPECT_EQ(test::ReadFileBytes(config), std::vector<uint8_t>({1, 0, 0, 0}));
    EXPECT_EQ(sink.messages,
              (Messages{std::string(ReadConfig) + std::to_string(EBADF) + " (" + config + ": Bad file descriptor)",
                        "Unable to write data source information to configuration file" + std::to_string(ENOSPC) +
                            " (" + config + ": No space left on device)"}));
}

TEST_F(DataFileTest, LoadingIntoAFullObjectIsRefused) {
    const std::string a = Video("a.qvt", 2);
    // 255 sources are open, leaving room for one more.
    for (int i = 0; i < MaxSources - 1; ++i) ASSERT_EQ(dataFile.Open(a), 0);
    const std::string config = Bytes("full.cfg", ConfigBytes(2, {a, a}));
    File in;
    ASSERT_EQ(in.Open(config, File::Mode::Read), 0);
    // The first entry fills the object to 256; the second is refused with ErrInvalidRequest.
    EXPECT_EQ(dataFile.LoadSources(in), ErrInvalidRequest);
    // The source loaded before the refusal stays open.
    EXPECT_EQ(dataFile.GetNumSources(), MaxSources);
    EXPECT_EQ(sink.messages,
              Messages{"Unable to open another data source; the number of open data sources is already 256"});
}

} // namespace
} // namespace orvandel

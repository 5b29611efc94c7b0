// Record buffers: opening, checking, counting and mapping one file of one
// kind, and the factory that picks the buffer class.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datafile/RecordBuffer.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using Messages = std::vector<std::string>;
using test::TempDir;

// The fixture writes files into a temporary folder and catches reported messages in a recording
// sink.
class RecordBufferTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir.File(name);
        test::WriteFileBytes(path, bytes);
        return path;
    }
    std::string WriteVideo(const std::string& name, size_t count, bool withHeader, const std::string& trailing = {}) {
        test::RecordFileSpec fileSpec;
        fileSpec.withHeader = withHeader;
        // Video timestamps are 1000 + 20000 * i; any `trailing` bytes go after the last record.
        for (size_t i = 0; i < count; ++i) fileSpec.timestamps.push_back(1000 + static_cast<int64_t>(i) * 20000);
        fileSpec.trailing = trailing;
        return test::WriteRecordFile(dir.File(name), fileSpec);
    }
    // The factory on a freshly opened file, as the data file object calls it.
    std::unique_ptr<RecordBuffer> Create(const std::string& path) {
        File file;
        EXPECT_EQ(file.Open(path, File::Mode::Read), 0);
        return CreateRecordBuffer(file, path);
    }

    // Members are built in declaration order, so the sink exists before ScopedMessageSink installs
    // it and is destroyed only after it.
    TempDir dir;
    RecordingMessageSink sink;
    ScopedMessageSink scoped{sink};
};

// This runs with and without a header block. Header() gives HeaderSize zero bytes when there is no
// block, and each record pointer sits i whole records past FirstRecord with the file's bytes at
// that place.
TEST_F(RecordBufferTest, ServesRecordsAsAddressesIntoTheFile) {
    for (bool withHeader : {true, false}) {
        std::string path = WriteVideo("a.qvt", 4, withHeader);
        const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
        std::unique_ptr<RecordBuffer> buffer = Create(path);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->FileType(), FileTypeQvt);
        EXPECT_EQ(buffer->HasHeader(), withHeader);
        EXPECT_EQ(buffer->NumRecords(), 4);
        // Records start right after the header block when there is one, otherwise at byte 0.
        const size_t start = withHeader ? HeaderSize : 0;
        EXPECT_EQ(std::vector<uint8_t>(buffer->Header(), buffer->Header() + HeaderSize),
                  withHeader ? std::vector<uint8_t>(bytes.begin(), bytes.begin() + HeaderSize)
                             : std::vector<uint8_t>(HeaderSize, 0));
        for (int32_t i = 0; i < 4; ++i) {
            const uint8_t* record = nullptr;
            ASSERT_EQ(buffer->GetRecordPointer(record, i), 0);
            EXPECT_EQ(record, buffer->FirstRecord() + i * VideoRecordSize);
            EXPECT_TRUE(std::equal(record, record + VideoRecordSize, bytes.begin() + start + i * VideoRecordSize));
            int64_t timestamp = 0;
            EXPECT_EQ(buffer->GetTimestamp(timestamp, i), 0);
            EXPECT_EQ(timestamp, 1000 + i * 20000);
            // TimestampOf reads from a record pointer the same field that GetTimestamp reads by
            // index.
            EXPECT_EQ(buffer->TimestampOf(record), timestamp);
        }
    }
    EXPECT_EQ(sink.messages, Messages{});
}

TEST_F(RecordBufferTest, IncompleteTrailingRecordIsReportedAndIgnored) {
    // The 100 trailing bytes are less than one 1828-byte record, so the count stays 5 and one
    // message is reported.
    std::unique_ptr<RecordBuffer> buffer = Create(WriteVideo("a.qvt", 5, true, std::string(100, 'x')));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->NumRecords(), 5);
    EXPECT_EQ(sink.messages, Messages{"Corrupt file - incomplete record encountered: Record size in bytes:1828"});
}

TEST_F(RecordBufferTest, WithoutTheMagicLineTheHeaderBytesAreRecords) {
    // A file with a header block and three records whose magic line is
    // broken: eleven whole records and a trailing piece of 1760 bytes.
    std::vector<uint8_t> bytes = test::ReadFileBytes(WriteVideo("a.qvt", 3, true));
    // Byte 9 is the 'V' of the magic line. Lowering it fails the case-sensitive match, so the
    // header block is read as record data.
    bytes[9] = 'v';
    std::unique_ptr<RecordBuffer> buffer = Create(Write("b.qvt", bytes));
    ASSERT_TRUE(buffer);
    EXPECT_FALSE(buffer->HasHeader());
    EXPECT_EQ(buffer->NumRecords(), 11);
    EXPECT_EQ(sink.messages, Messages{"Corrupt file - incomplete record encountered: Record size in bytes:1828"});
}

// A header block with no records still opens. One message is reported in all, and index 0 is
// refused.
TEST_F(RecordBufferTest, EmptyHeaderOnlyFileOpensButServesNoRecord) {
    std::unique_ptr<RecordBuffer> buffer = Create(WriteVideo("a.qvt", 0, true));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->NumRecords(), 0);
    const uint8_t* record = nullptr;
    EXPECT_EQ(buffer->GetRecordPointer(record, 0), ErrInvalidRequest);
    EXPECT_EQ(sink.messages, Messages{"Empty File.  NumRecs = 0."});
}

TEST_F(RecordBufferTest, IndexOutsideTheRecordsIsRefused) {
    std::unique_ptr<RecordBuffer> buffer = Create(WriteVideo("a.qvt", 3, false));
    ASSERT_TRUE(buffer);
    const uint8_t* record = nullptr;
    // One past the last index and a negative index are both refused, each with its own message,
    // and the out pointer stays null.
    EXPECT_EQ(buffer->GetRecordPointer(record, 3), ErrInvalidRequest);
    EXPECT_EQ(buffer->GetRecordPointer(record, -1), ErrInvalidRequest);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(sink.messages, (Messages{"Attempting to request record past end of file; record index = 3",
                                       "Attempting to request record past end of file; record index = -1"}));
}

struct OpenFailureCase {
    const char* name;
    const char* fileName;
    std::vector<uint8_t> bytes;  // no file at all when `missing`
    bool missing;
    int32_t status;
    Messages messages;
};

// Each row opens a QvtBuffer directly. A qev file in a qvt buffer fails with ErrWrongFileType and
// reports nothing, while the other failures report their reason.
TEST_F(RecordBufferTest, FailedOpeningsReportTheirReasonAndLeaveTheBufferClosed) {
    std::vector<uint8_t> shortHeader = test::MakeHeader("");
    shortHeader.resize(1000);
    const OpenFailureCase cases[] = {
        {"missing file", "missing.qvt", {}, true, ENOENT,
         {"Error opening file; Is the file/path name correct? Win Err:2 (" + dir.File("missing.qvt") +
          ": No such file or directory)"}},
        {"kind cannot be detected", "a.bin", std::vector<uint8_t>(1828, 1), false, ErrFailed,
         {"Unable to calculate file type."}},
        {"another kind", "a.qev", std::vector<uint8_t>(184, 1), false, ErrWrongFileType, {}},
        {"header block cut short", "a.qvt", shortHeader, false, ErrInvalidRequest,
         {"Insufficient read length.  Likely corrupt header or invalid file.  Bytes read:1000"}},
        {"empty file cannot be mapped", "a.qvt", {}, false, ErrFailed,
         {"Error creating file mapping, last error = " + std::to_string(EINVAL) + " (" + dir.File("a.qvt") +
          ": Invalid argument)"}},
    };
    for (const auto& c : cases) {
        std::string path = dir.File(c.fileName);
        if (!c.missing) test::WriteFileBytes(path, c.bytes);
        sink.messages.clear();
        {
            QvtBuffer buffer;
            EXPECT_EQ(buffer.OpenFile(path), c.status) << c.name;
            EXPECT_FALSE(buffer.IsOpen()) << c.name;
            EXPECT_EQ(buffer.FirstRecord(), nullptr) << c.name;
            const uint8_t* record = nullptr;
            // The buffer is closed after every failure, so this call adds the "Please open a file"
            // message that is appended to the expected list below.
            EXPECT_EQ(buffer.GetRecordPointer(record, 0), ErrNotOpen) << c.name;
        }
        Messages expected = c.messages;
        expected.push_back("Please open a file before attempting to get records.");
        EXPECT_EQ(sink.messages, expected) << c.name;
        // Removed so that a later row reusing the name starts from its own bytes.
        std::filesystem::remove(path);
    }
}

TEST_F(RecordBufferTest, SecondOpenOfAnOpenBufferChangesNothing) {
    std::string path = WriteVideo("a.qvt", 2, true);
    QvtBuffer buffer;
    ASSERT_EQ(buffer.OpenFile(path), 0);
    // A second OpenFile returns ErrAlreadyOpen and keeps the first file's name and record count.
    EXPECT_EQ(buffer.OpenFile(WriteVideo("b.qvt", 5, true)), ErrAlreadyOpen);
    EXPECT_EQ(buffer.NumRecords(), 2);
    EXPECT_EQ(buffer.FileName(), path);
    EXPECT_EQ(sink.messages, Messages{});
}

TEST_F(RecordBufferTest, RecordCountBeyondThirtyTwoBitsIsRefused) {
    // 2^31 timestamp records, as a sparse file: one more than a count can hold.
    std::string path = dir.File("huge.qts");
    test::WriteFileBytes(path, {});
    std::error_code error;
    // 8 << 31 bytes is 2^31 records of 8 bytes, one more than INT32_MAX.
    std::filesystem::resize_file(path, uint64_t{8} << 31, error);
    if (error) GTEST_SKIP() << "no sparse 16 GiB file here: " << error.message();
    QtsBuffer buffer;
    EXPECT_EQ(buffer.OpenFile(path), ErrInvalidRequest);
    EXPECT_FALSE(buffer.IsOpen());
    EXPECT_EQ(sink.messages,
              Messages{"File too large - more records than can be served: Number of records:2147483648"});
}

TEST_F(RecordBufferTest, TimestampOfNoRecordIsMinusOne) {
    QevBuffer buffer;
    // A null record pointer gives -1, even on a buffer that was never opened.
    EXPECT_EQ(buffer.TimestampOf(nullptr), -1);
}

// For each row of KnownFileTypes, the factory returns a buffer whose kind, record size and
// timestamp offset match the row, and it closes the caller's file.
TEST_F(RecordBufferTest, FactoryPicksTheClassOfTheKindAndClosesTheCallersFile) {
    for (const FileTypeInfo& info : KnownFileTypes) {
        test::RecordFileSpec fileSpec;
        fileSpec.fileType = info.code;
        fileSpec.timestamps = {10, 20, 30};
        std::string path = test::WriteRecordFile(dir.File(std::string("a.") + info.extension), fileSpec);
        File file;
        ASSERT_EQ(file.Open(path, File::Mode::Read), 0);
        std::unique_ptr<RecordBuffer> buffer = CreateRecordBuffer(file, path);
        ASSERT_TRUE(buffer) << info.extension;
        EXPECT_FALSE(file.IsOpen()) << info.extension;
        EXPECT_EQ(buffer->FileType(), info.code);
        EXPECT_EQ(buffer->RecordSize(), info.recordSize);
        EXPECT_EQ(buffer->TimestampOffset(), info.timestampOffset);
        EXPECT_EQ(buffer->NumRecords(), 3);
        const uint8_t* record = nullptr;
        ASSERT_EQ(buffer->GetRecordPointer(record, 2), 0);
        // The third record's timestamp must be 30, read at the kind's own offset.
        EXPECT_EQ(buffer->TimestampOf(record), 30) << info.extension;
    }
    EXPECT_EQ(sink.messages, Messages{});
}

TEST_F(RecordBufferTest, FactoryRefusesTextHeaderFiles) {
    // Two video records' worth of blanks, with a text-header marker written at byte 70.
    std::vector<uint8_t> bytes(1828 * 2, ' ');
    const std::string marker = "Title\r\n%%BEGINHEADER\r\n";
    std::copy(marker.begin(), marker.end(), bytes.begin() + 70);
    // Known extension: the buffer's kind check fails silently.
    EXPECT_FALSE(Create(Write("t.qvt", bytes)));
    EXPECT_EQ(sink.messages, Messages{});
    // Outside the table: the buffer reports that no kind fits.
    EXPECT_FALSE(Create(Write("t.txt", bytes)));
    EXPECT_EQ(sink.messages, Messages{"Unable to calculate file type."});
    // The marker past the first 100 bytes, or after a NUL, is not looked at.
    sink.messages.clear();
    std::vector<uint8_t> late(1828 * 2, ' ');
    // The 22-byte marker at byte 90 ends at byte 112, so it is not seen and the qvt file opens.
    std::copy(marker.begin(), marker.end(), late.begin() + 90);
    EXPECT_TRUE(Create(Write("late.qvt", late)));
    std::vector<uint8_t> afterNul = bytes;
    // A NUL at byte 10 ends the scan before the marker at byte 70.
    afterNul[10] = 0;
    EXPECT_TRUE(Create(Write("after-nul.qvt", afterNul)));  // "nul.qvt" is a device on Windows
    EXPECT_EQ(sink.messages, Messages{});
}

// Unlike the text-header .txt case, an undetectable .bin file gets no buffer and no message, and
// the caller's file stays open.
TEST_F(RecordBufferTest, FactoryLeavesTheCallersFileOpenWhenNoKindFits) {
    std::string path = Write("a.bin", std::vector<uint8_t>(1828, 1));
    File file;
    ASSERT_EQ(file.Open(path, File::Mode::Read), 0);
    EXPECT_FALSE(CreateRecordBuffer(file, path));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(sink.messages, Messages{});
}

TEST_F(RecordBufferTest, BufferOwnOpenFailureIsReported) {
    std::string path = WriteVideo("a.qvt", 2, true);
    // The fault hits the second open of a.qvt. Create's own open succeeds, then the buffer's own
    // open of the path fails with EACCES and is reported.
    fault::Scoped failSecondOpen(fault::Operation::Open, EACCES, "a.qvt", 1);
    EXPECT_FALSE(Create(path));
    EXPECT_EQ(sink.messages,
              Messages{"Error opening file; Is the file/path name correct? Win Err:13 (" + path + ": Permission denied)"});
}

} // namespace
} // namespace orvandel

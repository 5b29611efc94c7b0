// What every correction shares: output names, the sequence read from the
// input, the video and event file writers, the kind check, and what a failed
// step leaves behind (driven through the failure seam).
#include <gtest/gtest.h>
#include <ostream>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corrections/DuplicateRemoval.h"
#include "corrections/EventFileWriter.h"
#include "corrections/OutputNames.h"
#include "corrections/ProcessFieldsCorrection.h"
#include "corrections/RecordSequence.h"
#include "corrections/VideoFileWriter.h"
#include "platform/Sha256.h"
#include "datafile/Formats.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ names

struct NameCase {
    const char* name;
    std::string input;
    const char* suffix;
    std::string expected;
};
// Test names in the output carry the row name, not its bytes.
void PrintTo(const NameCase& row, std::ostream* out) { *out << row.name; }

const NameCase nameCases[] = {
    {"Extension", "/data/run.qvt", DuplicateVideoSuffix, "/data/run_DupRem.qvt"},
    {"EventSuffix", "/data/run.qvt", DuplicateEventSuffix, "/data/run_DupEV.qev"},
    {"SuffixesPileUpAlongTheChain", "/data/run_DupRem.qvt", FieldsVideoSuffix,
     "/data/run_DupRem_PrcFields.qvt"},
    {"NoExtensionStillLosesFourBytes", "C:\\data\\abcdefg", DuplicateVideoSuffix, "C:\\data\\abc_DupRem.qvt"},
    {"FourBytesGiveAnEmptyBase", "abcd", FieldsVideoSuffix, "_PrcFields.qvt"},
    {"ShorterNameGivesAnEmptyBase", "abc", DuplicateEventSuffix, "_DupEV.qev"},
    {"EmptyName", "", DuplicateVideoSuffix, "_DupRem.qvt"},
    // The euro sign is 3 bytes (E2 82 AC): the last 4 bytes take 2 of them
    // and leave the first behind.
    {"LastFourBytesSplitACharacter", "/data/x\xE2\x82\xAC" "de", DuplicateVideoSuffix,
     "/data/x\xE2_DupRem.qvt"},
};

class OutputNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNames, DropTheLastFourBytesAndAddTheSuffix) {
    EXPECT_EQ(MakeOutputName(GetParam().input, GetParam().suffix), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Step, OutputNames, ::testing::ValuesIn(nameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ runs

enum class Kind { Duplicates, Fields };

int OpenDescriptorCount() {
    int count = 0;
#ifdef _WIN32
    return count;  // no /proc: nothing to count them by
#endif
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class StepTest : public ::testing::Test {
protected:
    // Records whose runs find one duplicate (Kind::Duplicates, interval 100)
    // or move one field (Kind::Fields, period 100) near the start, then
    // evenly spaced distinct records up to `count`.
    test::RecordFileSpec FileSpec(Kind kind, size_t count, bool withHeader = true) const {
        test::RecordFileSpec fileSpec;
        fileSpec.withHeader = withHeader;
        if (kind == Kind::Duplicates) {
            fileSpec.timestamps = {0, 400, 430, 800, 900};
            fileSpec.contentIds = {0, 1, 1, 3, 3};
        } else {
            fileSpec.timestamps = {0, 101, 100, 200};
        }
        for (size_t i = fileSpec.timestamps.size(); i < count; ++i) {
            fileSpec.timestamps.push_back(10000 + 1000 * static_cast<int64_t>(i));
            fileSpec.contentIds.push_back(static_cast<int32_t>(i));
        }
        fileSpec.timestamps.resize(count);
        fileSpec.contentIds.resize(count);
        return fileSpec;
    }
    // A clean file: distinct records 20000 apart, which neither correction changes.
    static test::RecordFileSpec Clean(size_t count, bool withHeader) {
        test::RecordFileSpec fileSpec;
        fileSpec.withHeader = withHeader;
        for (size_t i = 0; i < count; ++i) fileSpec.timestamps.push_back(20000 * static_cast<int64_t>(i));
        return fileSpec;
    }

    int32_t Run(Kind kind, const std::string& input) {
        count = -7;
        return kind == Kind::Duplicates ? duplicates.ProcessFile(input, 100, 120, count)
                                        : fields.ProcessFile(input, 100, count);
    }
    // The output names of a run on `input`, in the order they are written.
    static std::vector<std::string> Outputs(Kind kind, const std::string& input) {
        if (kind == Kind::Duplicates)
            return {MakeOutputName(input, DuplicateEventSuffix), MakeOutputName(input, DuplicateVideoSuffix)};
        return {MakeOutputName(input, FieldsVideoSuffix)};
    }
    const std::vector<std::string>& Written(Kind kind) const {
        return kind == Kind::Duplicates ? duplicates.GetWrittenFiles() : fields.GetWrittenFiles();
    }

    test::TempDir dir;
    DuplicateRemoval duplicates;
    ProcessFieldsCorrection fields;
    int32_t count = -7;
    RecordingMessageSink messages;
    ScopedMessageSink messageScope{messages};
    test::RecordingProgressSink progress;
    ScopedProgressSink progressScope{progress};
};

// ------------------------------------------------------------------ header blocks and blocks of records

struct CopyCase {
    const char* name;
    Kind kind;
    size_t records;
    bool withHeader;
};
// Test names in the output carry the row name, not its bytes.
void PrintTo(const CopyCase& row, std::ostream* out) { *out << row.name; }

const CopyCase copyCases[] = {
    {"DecidedFirstWithHeader", Kind::Duplicates, 3, true},
    {"DecidedFirstWithoutHeader", Kind::Duplicates, 3, false},
    {"DecidedWhileWritingWithHeader", Kind::Fields, 3, true},
    {"DecidedWhileWritingWithoutHeader", Kind::Fields, 3, false},
    {"DecidedFirstOneFullBlock", Kind::Duplicates, VideoBlockRecords, true},
    {"DecidedFirstOneBlockAndOneRecord", Kind::Duplicates, VideoBlockRecords + 1, true},
    {"DecidedWhileWritingOneFullBlock", Kind::Fields, VideoBlockRecords, false},
    {"DecidedWhileWritingOneBlockAndOneRecord", Kind::Fields, VideoBlockRecords + 1, true},
    // More blocks than buffers: each buffer is filled again once written.
    {"DecidedFirstBuffersReused", Kind::Duplicates, (VideoBlockBuffers + 2) * VideoBlockRecords + 7, true},
    {"DecidedWhileWritingBuffersReused", Kind::Fields, (VideoBlockBuffers + 2) * VideoBlockRecords + 7, false},
};

class StepCopies : public StepTest, public ::testing::WithParamInterface<CopyCase> {};

// A file that the correction does not change comes out byte for byte as it
// went in: the header block copied (none when the input has none), every
// record once, in order, across block boundaries.
TEST_P(StepCopies, UnchangedFileIsCopiedByteForByte) {
    const CopyCase& c = GetParam();
    const std::string input = test::WriteRecordFile(dir.File("in.qvt"), Clean(c.records, c.withHeader));
    ASSERT_EQ(Run(c.kind, input), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(test::ReadFileBytes(Outputs(c.kind, input).back()), test::ReadFileBytes(input));
}

INSTANTIATE_TEST_SUITE_P(Step, StepCopies, ::testing::ValuesIn(copyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A record restamped into the last slot of the first block, and the record
// it displaces into the first slot of the second.
TEST_F(StepTest, RestampedRecordAcrossTheBlockBoundary) {
    constexpr size_t last = VideoBlockRecords - 1;  // last slot of the first block
    test::RecordFileSpec fileSpec = Clean(VideoBlockRecords + 2, true);
    fileSpec.timestamps[last + 1] = fileSpec.timestamps[last - 1] + 100;
    const std::string input = test::WriteRecordFile(dir.File("in.qvt"), fileSpec);
    ASSERT_EQ(Run(Kind::Fields, input), 0);
    EXPECT_EQ(count, 1);

    const std::vector<uint8_t> in = test::ReadFileBytes(input);
    const std::vector<uint8_t> out = test::ReadFileBytes(Outputs(Kind::Fields, input).back());
    ASSERT_EQ(out.size(), in.size());
    auto record = [](const std::vector<uint8_t>& bytes, size_t index) {
        auto at = bytes.begin() + HeaderSize + static_cast<std::ptrdiff_t>(index * VideoRecordSize);
        return std::vector<uint8_t>(at, at + VideoRecordSize);
    };
    std::vector<uint8_t> moved = record(in, last + 1);
    WriteTimestamp(moved.data(), RecordTimestampOffset, fileSpec.timestamps[last - 1] + 1);
    EXPECT_EQ(record(out, last), moved);
    EXPECT_EQ(record(out, last + 1), record(in, last));
    EXPECT_EQ(record(out, last + 2), record(in, last + 2));
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + HeaderSize + static_cast<std::ptrdiff_t>(last * VideoRecordSize),
                           out.begin()));
}

// The writer follows the sequence: records out of file order, left out,
// taken twice and restamped, in runs that cross blocks, each record with the
// timestamp its entry carries.
TEST_F(StepTest, WriterFollowsTheSequence) {
    const int32_t count = VideoBlockRecords + 3;
    const std::string input = test::WriteRecordFile(dir.File("in.qvt"), Clean(static_cast<size_t>(count), true));
    const std::vector<uint8_t> in = test::ReadFileBytes(input);
    RecordInput source;
    ASSERT_EQ(source.Open(input), 0);

    // The last record first, then the others in order, record 500 twice and
    // record 7 left out; every third entry restamped.
    RecordSequence sequence;
    const auto add = [&](uint32_t record) {
        const size_t k = sequence.Size();
        const int64_t own = ReadTimestamp(in.data() + HeaderSize + record * VideoRecordSize, RecordTimestampOffset);
        sequence.records.push_back(record);
        sequence.timestamps.push_back(static_cast<uint64_t>(k % 3 == 0 ? 7 * static_cast<int64_t>(k) - 1 : own));
    };
    add(static_cast<uint32_t>(count - 1));
    for (uint32_t i = 0; i + 1 < static_cast<uint32_t>(count); ++i) {
        if (i == 7) continue;
        add(i);
        if (i == 500) add(i);
    }
    std::vector<uint8_t> expected(in.begin(), in.begin() + HeaderSize);
    for (size_t k = 0; k < sequence.Size(); ++k) {
        auto at = in.begin() + HeaderSize + static_cast<std::ptrdiff_t>(sequence.records[k] * VideoRecordSize);
        std::vector<uint8_t> record(at, at + VideoRecordSize);
        WriteTimestamp(record.data(), RecordTimestampOffset, static_cast<int64_t>(sequence.timestamps[k]));
        expected.insert(expected.end(), record.begin(), record.end());
    }

    // With and without the digest of what is written, the same bytes; the
    // digest is that of the file.
    const std::string name = dir.File("out.qvt");
    for (bool digest : {false, true}) {
        std::vector<WrittenFile> written;
        ASSERT_EQ(WriteVideoFile(source, sequence, name, "Writing", count, "Block write failed, Error = ", digest,
                                 written),
                  0);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].name, name);
        EXPECT_EQ(written[0].size, expected.size());
        EXPECT_EQ(written[0].records, static_cast<int64_t>(sequence.Size()));
        EXPECT_EQ(test::ReadFileBytes(name), expected);
        std::string fileDigest;
        uint64_t size = 0;
        ASSERT_EQ(DigestFile(name, fileDigest, size), 0);
        EXPECT_EQ(written[0].sha256, digest ? fileDigest : std::string());
    }
    progress.windows.resize(1);
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(progress.windows.size(), 1u);
    EXPECT_EQ(progress.windows[0].high, count);
    EXPECT_TRUE(progress.windows[0].closed);
}

// Every timestamp of a file large enough to be read in two halves, and
// records looked at again after the reading let go of them.
TEST_F(StepTest, SequenceOfALargeFileHoldsEveryRecord) {
    const size_t count = 2 * ScanPieceBytes / VideoRecordSize + 1001;
    test::RecordFileSpec fileSpec;
    fileSpec.withHeader = false;
    for (size_t i = 0; i < count; ++i)
        fileSpec.timestamps.push_back(static_cast<int64_t>(i * 7919 % 100003) - 50000);
    fileSpec.contentIds.assign(count, 0);
    const std::string input = test::WriteRecordFile(dir.File("in.qvt"), fileSpec);
    RecordInput source;
    ASSERT_EQ(source.Open(input), 0);

    RecordSequence sequence;
    ASSERT_EQ(ReadSequence(source, sequence), 0);
    EXPECT_EQ(sequence.timestamps, std::vector<uint64_t>(fileSpec.timestamps.begin(), fileSpec.timestamps.end()));
    ASSERT_EQ(sequence.records.size(), count);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(sequence.records[i], i);

    for (size_t i : {size_t{0}, size_t{1}, count / 2, count - 1})
        EXPECT_EQ(ReadTimestamp(source.Record(static_cast<int32_t>(i)), RecordTimestampOffset),
                  fileSpec.timestamps[i]);
    EXPECT_TRUE(messages.messages.empty());
}

// ------------------------------------------------------------------ event file writer

constexpr EventFileTexts Texts{"P ", "open failed", "write failed"};

TEST_F(StepTest, EventRecordIsClearedOncePerFile) {
    const std::string name = dir.File("events.qev");
    std::vector<WrittenFile> written;
    const std::vector<Event> events{{5, 12345678901}, {6, 5}, {static_cast<uint64_t>(-7), static_cast<uint64_t>(-3)}};
    ASSERT_EQ(WriteEventFile(name, events.size(), [&](size_t k) { return events[k]; }, Texts, true, written), 0);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].name, name);
    EXPECT_EQ(written[0].records, 3);
    std::string fileDigest;
    uint64_t size = 0;
    ASSERT_EQ(DigestFile(name, fileDigest, size), 0);
    EXPECT_EQ(written[0].sha256, fileDigest);
    EXPECT_EQ(written[0].size, size);
    EXPECT_TRUE(messages.messages.empty());

    // Each record: zero prefix and numeric fields, the timestamp, then the
    // text; after the terminating zero, what the longer first text left.
    auto expected = [](int64_t timestamp, const std::string& stringField) {
        std::vector<uint8_t> record(EventRecordSize, 0);
        WriteTimestamp(record.data(), RecordTimestampOffset, timestamp);
        std::copy(stringField.begin(), stringField.end(), record.begin() + EventStringOffset);
        return record;
    };
    using namespace std::string_literals;
    std::vector<uint8_t> bytes = expected(5, "P 12345678901"s);
    for (const auto& record : {expected(6, "P 5\0" "345678901"s), expected(-7, "P -3\0" "45678901"s)})
        bytes.insert(bytes.end(), record.begin(), record.end());
    EXPECT_EQ(test::ReadFileBytes(name), bytes);
}

TEST_F(StepTest, EmptyEventListGivesAnEmptyFile) {
    const std::string name = dir.File("events.qev");
    test::WriteFileBytes(name, {1, 2, 3});
    std::vector<WrittenFile> written;
    ASSERT_EQ(WriteEventFile(name, 0, [](size_t) { return Event{}; }, Texts, true, written), 0);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].name, name);
    // The digest of no bytes at all.
    EXPECT_EQ(written[0].sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(test::ReadFileBytes(name).empty());
}

// ------------------------------------------------------------------ input kind

TEST_F(StepTest, InputOfAnotherKindIsRefusedBeforeAnythingIsWritten) {
    test::RecordFileSpec fileSpec;
    fileSpec.fileType = FileTypeQev;
    fileSpec.timestamps = {0, 10, 20};
    fileSpec.contentIds = {0, 0, 0};
    const std::string input = test::WriteRecordFile(dir.File("events.qev"), fileSpec);
    for (Kind kind : {Kind::Duplicates, Kind::Fields}) {
        messages.messages.clear();
        const int descriptors = OpenDescriptorCount();
        EXPECT_EQ(Run(kind, input), -1);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_NE(messages.messages[0].find("file type 6"), std::string::npos) << messages.messages[0];
        EXPECT_EQ(dir.List(), std::vector<std::string>{"events.qev"});
        EXPECT_TRUE(Written(kind).empty());
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
}

// ------------------------------------------------------------------ failures

struct FailureRow {
    const char* name;
    Kind kind;
    fault::Operation op;
    const char* pathPart;   // which file fails
    int skip;               // earlier calls of the operation on it that succeed
    size_t records;
    size_t completed;       // outputs written before the failure
    size_t phases;          // progress windows opened
    int32_t count;          // result stored (-7: not written)
    const char* message;    // how the one message starts
};
// Test names in the output carry the row name, not its bytes.
void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

constexpr char VideoOpenFailure[] = "Error; new video file could not be opened for writing in WriteNewVideoFile().";
constexpr char DupVideoWriteFailure[] = "Error Writing File in WriteNewVideoFile() in the DuplicateRemoval class, Error = ";
constexpr char FieldsWriteFailure[] = "Error Writing File in WriteRecord() in the ProcessFieldsCorrection class , Error = ";
constexpr char EventOpenFailure[] = "Error; Event file could not be opened for writing in WriteEventFileForDuplicates().";
constexpr char EventWriteFailure[] = "Error Writing Event File in WriteEventFileForDuplicates(), Error = ";
constexpr char InputOpenFailure[] = "Error opening file; microsoft error code:";

using Op = fault::Operation;
const FailureRow failureRows[] = {
    {"DuplicatesInputOpen", Kind::Duplicates, Op::Open, "in.qvt", 0, 5, 0, 0, -7, InputOpenFailure},
    {"DuplicatesEventCreate", Kind::Duplicates, Op::Create, "_DupEV", 0, 5, 0, 1, 1, EventOpenFailure},
    {"DuplicatesEventWrite", Kind::Duplicates, Op::Write, "_DupEV", 0, 5, 0, 1, 1, EventWriteFailure},
    {"DuplicatesEventClose", Kind::Duplicates, Op::Close, "_DupEV", 0, 5, 0, 1, 1, "Error"},
    {"DuplicatesEventRename", Kind::Duplicates, Op::Rename, "_DupEV", 0, 5, 0, 1, 1, "Error"},
    {"DuplicatesVideoCreate", Kind::Duplicates, Op::Create, "_DupRem", 0, 5, 1, 1, 1, VideoOpenFailure},
    {"DuplicatesVideoHeaderWrite", Kind::Duplicates, Op::Write, "_DupRem", 0, 5, 1, 1, 1, "Error"},
    {"DuplicatesVideoRecordWrite", Kind::Duplicates, Op::Write, "_DupRem", 1, 5, 1, 2, 1, DupVideoWriteFailure},
    {"DuplicatesVideoSecondBlockWrite", Kind::Duplicates, Op::Write, "_DupRem", 2, 10002, 1, 2, 1,
     DupVideoWriteFailure},
    {"DuplicatesVideoClose", Kind::Duplicates, Op::Close, "_DupRem", 0, 5, 1, 2, 1, "Error"},
    {"DuplicatesVideoRename", Kind::Duplicates, Op::Rename, "_DupRem", 0, 5, 1, 2, 1, "Error"},
    {"FieldsInputOpen", Kind::Fields, Op::Open, "in.qvt", 0, 4, 0, 0, 0, InputOpenFailure},
    {"FieldsVideoCreate", Kind::Fields, Op::Create, "_PrcFields", 0, 4, 0, 0, 0, VideoOpenFailure},
    {"FieldsVideoHeaderWrite", Kind::Fields, Op::Write, "_PrcFields", 0, 4, 0, 0, 0, "Error"},
    {"FieldsVideoRecordWrite", Kind::Fields, Op::Write, "_PrcFields", 1, 4, 0, 1, 1, FieldsWriteFailure},
    {"FieldsVideoFirstBlockWrite", Kind::Fields, Op::Write, "_PrcFields", 1, 10001, 0, 1, 1, FieldsWriteFailure},
    {"FieldsVideoSecondBlockWrite", Kind::Fields, Op::Write, "_PrcFields", 2, 10001, 0, 1, 1, FieldsWriteFailure},
    {"FieldsVideoClose", Kind::Fields, Op::Close, "_PrcFields", 0, 4, 0, 1, 1, "Error"},
    {"FieldsVideoRename", Kind::Fields, Op::Rename, "_PrcFields", 0, 4, 0, 1, 1, "Error"},
};

class StepFailures : public StepTest, public ::testing::WithParamInterface<FailureRow> {};

// One message, status -1, the outputs completed before the failure present
// and complete, nothing of the failed or later outputs (files that had their
// names stay as they were), no temporary file, the input unchanged and no
// descriptor left open.
TEST_P(StepFailures, FailedRunStopsAndLeavesNoPartialFile) {
    const FailureRow& row = GetParam();
    const std::string input = test::WriteRecordFile(dir.File("in.qvt"), FileSpec(row.kind, row.records));
    const std::vector<uint8_t> inputBytes = test::ReadFileBytes(input);
    const std::vector<std::string> outputs = Outputs(row.kind, input);

    // What a run that does not fail writes.
    ASSERT_EQ(Run(row.kind, input), 0);
    ASSERT_EQ(count, 1);
    std::vector<std::vector<uint8_t>> complete;
    for (const std::string& output : outputs) complete.push_back(test::ReadFileBytes(output));
    // Earlier files under every output name.
    std::vector<std::vector<uint8_t>> earlier;
    for (const std::string& output : outputs) {
        earlier.push_back({'o', 'l', 'd', static_cast<uint8_t>(output.size())});
        test::WriteFileBytes(output, earlier.back());
    }
    const std::vector<std::string> entries = dir.List();
    messages.messages.clear();
    progress.windows.clear();
    const int descriptors = OpenDescriptorCount();

    constexpr int osError = EIO;
    {
        fault::Scoped failure(row.op, osError, row.pathPart, row.skip);
        EXPECT_EQ(Run(row.kind, input), -1);
    }

    ASSERT_EQ(messages.messages.size(), 1u);
    const std::string& message = messages.messages[0];
    EXPECT_EQ(message.rfind(row.message, 0), 0u) << message;
    // The code, then the file it concerns and the system's words for it.
    std::string failedFile = input;
    for (const std::string& output : outputs)
        if (output.find(row.pathPart) != std::string::npos) failedFile = output;
    const std::string ending = std::to_string(osError) + " (" + failedFile + ": Input/output error)";
    ASSERT_GE(message.size(), ending.size());
    EXPECT_EQ(message.substr(message.size() - ending.size()), ending) << message;

    EXPECT_EQ(count, row.count);
    EXPECT_EQ(Written(row.kind), std::vector<std::string>(outputs.begin(), outputs.begin() + row.completed));
    for (size_t k = 0; k < outputs.size(); ++k)
        EXPECT_EQ(test::ReadFileBytes(outputs[k]), k < row.completed ? complete[k] : earlier[k]) << outputs[k];
    EXPECT_EQ(dir.List(), entries);
    EXPECT_EQ(test::ReadFileBytes(input), inputBytes);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    EXPECT_EQ(progress.windows.size(), row.phases);
    for (const auto& window : progress.windows) EXPECT_TRUE(window.closed);
}

INSTANTIATE_TEST_SUITE_P(Step, StepFailures, ::testing::ValuesIn(failureRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder under an output's name makes its rename fail: the folder stays, and
// no later output is written.
TEST_F(StepTest, FolderUnderAnOutputNameIsAFailure) {
    struct Row {
        Kind kind;
        size_t folderAt;  // which output name is taken by a folder
    };
    for (Row row : {Row{Kind::Duplicates, 0}, Row{Kind::Duplicates, 1}, Row{Kind::Fields, 0}}) {
        test::TempDir folder;
        const std::string input = test::WriteRecordFile(folder.File("in.qvt"), FileSpec(row.kind, 5));
        const std::vector<std::string> outputs = Outputs(row.kind, input);
        fs::create_directory(outputs[row.folderAt]);
        messages.messages.clear();

        EXPECT_EQ(Run(row.kind, input), -1);
        EXPECT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(fs::is_directory(outputs[row.folderAt]));
        EXPECT_TRUE(fs::is_empty(outputs[row.folderAt]));
        for (size_t k = 0; k < row.folderAt; ++k) EXPECT_TRUE(test::FileExists(outputs[k])) << outputs[k];
        // The input, the outputs before the folder and the folder: no temporary file.
        EXPECT_EQ(folder.List().size(), row.folderAt + 2);
    }
}

// An output name taken by a symbolic link to the input: the link is replaced
// by the new file and nothing is written through it.
TEST_F(StepTest, SymbolicLinkToTheInputIsReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    for (Kind kind : {Kind::Duplicates, Kind::Fields}) {
        test::TempDir folder;
        const std::string input = test::WriteRecordFile(folder.File("in.qvt"), FileSpec(kind, 5));
        const std::vector<uint8_t> inputBytes = test::ReadFileBytes(input);
        const std::vector<std::string> outputs = Outputs(kind, input);

        ASSERT_EQ(Run(kind, input), 0);
        std::vector<std::vector<uint8_t>> complete;
        for (const std::string& output : outputs) {
            complete.push_back(test::ReadFileBytes(output));
            fs::remove(output);
            fs::create_symlink(input, output);
        }

        ASSERT_EQ(Run(kind, input), 0);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(test::ReadFileBytes(input), inputBytes);
        for (size_t k = 0; k < outputs.size(); ++k) {
            EXPECT_FALSE(fs::is_symlink(outputs[k])) << outputs[k];
            EXPECT_EQ(test::ReadFileBytes(outputs[k]), complete[k]) << outputs[k];
        }
    }
}

// After a failed block write the writer reports once, drops what follows
// and leaves no file.
TEST_F(StepTest, WriterDropsRecordsAfterAFailedBlockWrite) {
    const std::string input = test::WriteRecordFile(dir.File("in.qvt"), Clean(2, true));
    RecordInput source;
    ASSERT_EQ(source.Open(input), 0);
    RecordSequence sequence;
    const size_t entries = (VideoBlockBuffers + 2) * VideoBlockRecords + 5;
    sequence.records.assign(entries, 1);
    sequence.timestamps.assign(entries, 9);

    const std::string name = dir.File("out.qvt");
    VideoFileWriter writer("Block write failed, Error = ");
    ASSERT_EQ(writer.Open(name, source), 0);
    fault::Scoped failure(fault::Operation::Write, ENOSPC, "out.qvt");  // the first block
    EXPECT_EQ(writer.Write(source, sequence, nullptr), -1);
    std::vector<WrittenFile> written;
    EXPECT_EQ(writer.Close(written), -1);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(messages.messages, std::vector<std::string>{"Block write failed, Error = " + std::to_string(ENOSPC) + " (" +
                                                          name + ": No space left on device)"});
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.qvt"});
}

} // namespace
} // namespace orvandel

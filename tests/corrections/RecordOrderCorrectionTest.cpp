// Record order correction: re-stamped records, both event files to the byte,
// the count, and a failure at each output stopping the files after it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "corrections/RecordOrderCorrection.h"
#include "datafile/Formats.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t Int64Min = std::numeric_limits<int64_t>::min();
constexpr char OriginalPrefix[] = "Original Timestamp that was modified Event for time ";
constexpr char ModifiedPrefix[] = "Modified Timestamp Event for time ";

// The bytes of an event file for `stamps`: one record, cleared once, that
// gets each timestamp and the prefix with the timestamp in signed decimal.
std::vector<uint8_t> EventFileBytes(const char* prefix, const std::vector<int64_t>& stamps) {
    // Allocated and zeroed once, outside the loop, so a shorter string written later leaves the
    // tail of a longer earlier one after its own zero. The correction's event files look the same,
    // as EventRecordIsClearedOncePerFile checks.
    std::vector<uint8_t> record(EventRecordSize, 0);
    std::vector<uint8_t> bytes;
    for (int64_t stamp : stamps) {
        WriteTimestamp(record.data(), RecordTimestampOffset, stamp);
        const std::string text = prefix + std::to_string(stamp);
        // Copies the terminating zero as well (size() + 1), so each string ends inside the record
        // even when the one before it was longer.
        std::memcpy(record.data() + EventStringOffset, text.c_str(), text.size() + 1);
        // Records follow each other with no header. An empty list gives an empty vector, which is
        // what both event files must hold after a run that re-stamps nothing.
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

class RecordOrderCorrectionTest : public ::testing::Test {
protected:
    // Rewrites run.qvt from fileSpec on every call, so one fixture can run many cases in turn, and
    // then corrects it. The result is 0 on success and -1 on failure, and count receives the
    // number of records re-stamped.
    int32_t Run(const std::vector<int64_t>& timestamps, bool withHeader = true) {
        fileSpec.timestamps = timestamps;
        fileSpec.withHeader = withHeader;
        input = test::WriteRecordFile(dir.File("run.qvt"), fileSpec);
        return correction.ProcessFile(input, count);
    }
    // The input's bytes with record i stamped `timestamps[i]`.
    std::vector<uint8_t> Restamped(const std::vector<int64_t>& timestamps) const {
        return test::BuildRestamped(fileSpec, timestamps);
    }
    // The three outputs are named after the input with these suffixes. The tests compare the exact
    // paths, in this order, with GetWrittenFiles.
    std::string VideoName() const { return dir.File("run_OrdCor.qvt"); }
    std::string OriginalName() const { return dir.File("run_OrdCorEvOg.qev"); }
    std::string ModifiedName() const { return dir.File("run_OrdCorEvMod.qev"); }

    test::TempDir dir;
    test::RecordFileSpec fileSpec;
    std::string input;
    RecordOrderCorrection correction;
    // Starts at -7 so a test can tell that ProcessFile sets count on every path checked here,
    // including the failed open, which sets it to 0.
    int32_t count = -7;
    RecordingMessageSink messages;
    // Each scope is declared after the recorder it points at, so the recorder is built before the
    // scope and destroyed after it.
    ScopedMessageSink messageScope{messages};
    test::RecordingProgressSink progress;
    ScopedProgressSink progressScope{progress};
};

// input goes in, and output is the expected stamp of each record. original and modified list, in
// file order, the old and new stamps of the re-stamped records.
struct OrderCase {
    const char* name;
    std::vector<int64_t> input;
    std::vector<int64_t> output;
    std::vector<int64_t> original;
    std::vector<int64_t> modified;
};

// A record is compared with the stamp last written, not with its input neighbour: in the worked
// example 150 < 200 becomes 201, then 170 < 201 becomes 202, and 300 > 202 stays. An equal stamp,
// as -4 after -4, is kept.
TEST_F(RecordOrderCorrectionTest, RestampsRecordsEarlierThanTheOneWrittenBefore) {
    const OrderCase cases[] = {
        {"worked example", {100, 200, 150, 170, 300}, {100, 200, 201, 202, 300}, {150, 170}, {201, 202}},
        {"one late record", {100, 900, 200, 300, 950}, {100, 900, 901, 902, 950}, {200, 300}, {901, 902}},
        {"in order, equal stamps stay", {100, 100, 200, 200, 200}, {100, 100, 200, 200, 200}, {}, {}},
        {"single record", {5000}, {5000}, {}, {}},
        {"days earlier", {3 * 86400000000LL, 7, 3 * 86400000000LL + 5},
         {3 * 86400000000LL, 3 * 86400000000LL + 1, 3 * 86400000000LL + 5}, {7}, {3 * 86400000000LL + 1}},
        {"negative stamps", {-5, -10, -4}, {-5, -4, -4}, {-10}, {-4}},
        // Differences wrap around: the smallest value follows the largest by
        // one, and a record of 0 after the largest value gets the wrapped +1.
        {"wrap-around", {Int64Max, Int64Min, 0}, {Int64Max, Int64Min, Int64Min + 1}, {0}, {Int64Min + 1}},
        {"stamps wrap past the largest", {Int64Max, 0}, {Int64Max, Int64Min}, {0}, {Int64Min}},
    };
    // The same correction object and directory serve every case, so each case also checks that the
    // previous run leaves nothing behind.
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        ASSERT_EQ(Run(c.input), 0);
        // The count is the number of re-stamped records, one per original event.
        EXPECT_EQ(count, static_cast<int32_t>(c.original.size()));
        EXPECT_EQ(test::ReadFileBytes(VideoName()), Restamped(c.output));
        EXPECT_EQ(test::ReadFileBytes(OriginalName()), EventFileBytes(OriginalPrefix, c.original));
        EXPECT_EQ(test::ReadFileBytes(ModifiedName()), EventFileBytes(ModifiedPrefix, c.modified));
        EXPECT_EQ(correction.GetWrittenFiles(),
                  (std::vector<std::string>{VideoName(), OriginalName(), ModifiedName()}));
        EXPECT_EQ(test::ReadFileBytes(input), test::BuildRecordFile(fileSpec));
        EXPECT_TRUE(messages.messages.empty());
    }
}

TEST_F(RecordOrderCorrectionTest, EventRecordIsClearedOncePerFile) {
    // The original stamps 1000 then 50: the second event string keeps the
    // bytes of the first one after its own terminating zero.
    ASSERT_EQ(Run({5000, 1000, 99999, 50}), 0);
    EXPECT_EQ(count, 2);
    std::vector<uint8_t> original = test::ReadFileBytes(OriginalName());
    ASSERT_EQ(original.size(), 2u * EventRecordSize);
    // Offset of the second record's digits: past the first record, the string offset and the
    // prefix.
    const size_t text = EventRecordSize + EventStringOffset + std::strlen(OriginalPrefix);
    // The digits 50 and their zero overwrite the first three bytes of 1000, leaving its last 0 and
    // zero in place.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&original[text]), 5), std::string("50\0" "0\0", 5));
    EXPECT_EQ(original, EventFileBytes(OriginalPrefix, {1000, 50}));
    // 1000 < 5000 becomes 5001 and 50 < 99999 becomes 100000, while 99999 itself stays.
    EXPECT_EQ(test::ReadFileBytes(ModifiedName()), EventFileBytes(ModifiedPrefix, {5001, 100000}));
    EXPECT_EQ(test::VideoTimestampsOf(VideoName()), (std::vector<int64_t>{5000, 5001, 99999, 100000}));
}

TEST_F(RecordOrderCorrectionTest, InputWithoutHeaderBlockGivesOutputWithoutOne) {
    ASSERT_EQ(Run({100, 200, 150}, false), 0);
    EXPECT_EQ(test::ReadFileBytes(VideoName()), Restamped({100, 200, 201}));
    EXPECT_EQ(test::ReadFileBytes(VideoName()).size(), 3u * VideoRecordSize);
}

TEST_F(RecordOrderCorrectionTest, BlockBoundaryAndSecondRun) {
    // 10001 records cross one block of the writer; every 7th record is late.
    std::vector<int64_t> stamps, expected;
    int64_t restamped = 0;
    for (int64_t i = 0; i < 10001; ++i) {
        // Record i with i % 7 == 3 is stamped 150 below i * 100, so below its predecessor's (i -
        // 1) * 100, and is re-stamped to one above that. The record after it is still later and
        // stays. For i = 3, 150 becomes 201.
        const bool late = i % 7 == 3;
        stamps.push_back(late ? i * 100 - 150 : i * 100);
        expected.push_back(late ? (i - 1) * 100 + 1 : i * 100);
        restamped += late ? 1 : 0;
    }
    ASSERT_EQ(Run(stamps), 0);
    EXPECT_EQ(count, restamped);
    const std::vector<uint8_t> first = test::ReadFileBytes(VideoName());
    EXPECT_EQ(first, Restamped(expected));
    EXPECT_EQ(test::ReadFileBytes(OriginalName()).size(), static_cast<size_t>(restamped) * EventRecordSize);

    // A second run on the same input and object overwrites the outputs: the same video bytes, the
    // same count, and an event file holding only this run's records.
    ASSERT_EQ(correction.ProcessFile(input, count), 0);
    EXPECT_EQ(count, restamped);
    EXPECT_EQ(test::ReadFileBytes(VideoName()), first);
    EXPECT_EQ(test::ReadEvents(ModifiedName()).size(), static_cast<size_t>(restamped));

    // One progress window per run. The first spans all 10001 records and is closed when its run
    // ends.
    ASSERT_EQ(progress.windows.size(), 2u);
    EXPECT_EQ(progress.windows[0].caption, "Record Order Correction - Phase 1 of 1");
    EXPECT_EQ(progress.windows[0].high, 10001);
    EXPECT_TRUE(progress.windows[0].closed);
}

TEST_F(RecordOrderCorrectionTest, InputThatCannotBeOpenedWritesNothing) {
    count = 9;
    // A missing input gives -1, sets count to 0, shows one message and creates no file.
    EXPECT_EQ(correction.ProcessFile(dir.File("missing.qvt"), count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(dir.List().empty());
    EXPECT_TRUE(correction.GetWrittenFiles().empty());
}

// A failure at one output: that file and every later one are not written, the
// files completed before it stay complete, files that had the later names
// before stay as they were, and no temporary file is left.
struct FailureCase {
    const char* name;
    fault::Operation op;
    // Part of the path that picks the output whose operation fails. "_OrdCor.qvt" needs its
    // extension because "_OrdCor" also begins both event file names.
    const char* pathPart;
    int skip;               // calls of `op` on that file that succeed first
    size_t filesCompleted;  // of video, original events, modified events
    int32_t count;          // records re-stamped before the failure
};

TEST_F(RecordOrderCorrectionTest, FailureStopsTheFilesAfterIt) {
    // count is 0 when the video create or header write fails, and 2 from the first block write on.
    const FailureCase cases[] = {
        {"video create", fault::Operation::Create, "_OrdCor.qvt", 0, 0, 0},
        {"video header write", fault::Operation::Write, "_OrdCor.qvt", 0, 0, 0},
        {"video block write", fault::Operation::Write, "_OrdCor.qvt", 1, 0, 2},
        {"video close", fault::Operation::Close, "_OrdCor.qvt", 0, 0, 2},
        {"video rename", fault::Operation::Rename, "_OrdCor.qvt", 0, 0, 2},
        {"original events create", fault::Operation::Create, "_OrdCorEvOg", 0, 1, 2},
        {"original events write", fault::Operation::Write, "_OrdCorEvOg", 0, 1, 2},
        {"original events rename", fault::Operation::Rename, "_OrdCorEvOg", 0, 1, 2},
        {"modified events create", fault::Operation::Create, "_OrdCorEvMod", 0, 2, 2},
        {"modified events write", fault::Operation::Write, "_OrdCorEvMod", 0, 2, 2},
        {"modified events close", fault::Operation::Close, "_OrdCorEvMod", 0, 2, 2},
    };
    const std::vector<int64_t> stamps = {100, 200, 150, 170, 300};
    // Three bytes put under every output name before each case, so the test sees that files a
    // failure did not complete stay as they were.
    const std::vector<uint8_t> stale = {'o', 'l', 'd'};
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        fileSpec.timestamps = stamps;
        input = test::WriteRecordFile(dir.File("run.qvt"), fileSpec);
        // In writing order, matching filesCompleted: the first filesCompleted of them must be
        // complete and the rest stale.
        const std::string names[] = {VideoName(), OriginalName(), ModifiedName()};
        for (const std::string& name : names) test::WriteFileBytes(name, stale);
        messages.messages.clear();
        {
            // The fault lasts only for ProcessFile, so the checks below read the files normally.
            fault::Scoped failure(c.op, ENOSPC, c.pathPart, c.skip);
            EXPECT_EQ(correction.ProcessFile(input, count), -1);
        }
        EXPECT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(count, c.count);
        const std::vector<std::vector<uint8_t>> complete = {
            Restamped({100, 200, 201, 202, 300}), EventFileBytes(OriginalPrefix, {150, 170}),
            EventFileBytes(ModifiedPrefix, {201, 202})};
        std::vector<std::string> written;
        for (size_t k = 0; k < 3; ++k) {
            if (k < c.filesCompleted) {
                EXPECT_EQ(test::ReadFileBytes(names[k]), complete[k]) << names[k];
                written.push_back(names[k]);
            } else {
                EXPECT_EQ(test::ReadFileBytes(names[k]), stale) << names[k];
            }
        }
        EXPECT_EQ(correction.GetWrittenFiles(), written);
        // Only the input and the three names are present, so no failure leaves a temporary file.
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"run.qvt", "run_OrdCor.qvt", "run_OrdCorEvMod.qev",
                                                        "run_OrdCorEvOg.qev"}));
        EXPECT_EQ(test::ReadFileBytes(input), test::BuildRecordFile(fileSpec));
    }
}

TEST_F(RecordOrderCorrectionTest, FailedVideoFileCreatesNoEventFiles) {
    // Fails the second write to the video output, so the header goes through and the first block
    // does not. No stale files are planted here.
    fault::Scoped failure(fault::Operation::Write, EIO, "_OrdCor.qvt", 1);
    ASSERT_EQ(Run({100, 50}), -1);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"run.qvt"});
    ASSERT_EQ(messages.messages.size(), 1u);
    // The message names the method and the class, the error number, and the path with the system's
    // text for the error.
    EXPECT_EQ(messages.messages[0],
              "Error Writing File in WriteRecord() in the RecordOrderCorrection class, Error = " +
                  std::to_string(EIO) + " (" + dir.File("run_OrdCor.qvt") + ": Input/output error)");
    ASSERT_EQ(progress.windows.size(), 1u);
    EXPECT_TRUE(progress.windows[0].closed);
}

} // namespace
} // namespace orvandel

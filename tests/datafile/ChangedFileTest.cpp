// A data file that another program shortens or rewrites after it was
// opened: every reader still gets through (the lost part reads as zeros, a
// copy of it fails), and the source says it changed, so that a reader such
// as info or a correction can refuse what it read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "datafile/DataFile.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

constexpr int32_t Records = 3000;

std::string WriteOldFile(const test::TempDir& dir, const std::string& name) {
    std::vector<int64_t> timestamps;
    for (int32_t i = 0; i < Records; ++i) timestamps.push_back(1000000 + 33333 * int64_t{i});
    const std::string path = test::WriteVideoFile(dir.File(name), timestamps);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    return path;
}

TEST(ChangedFileTest, ShortenedFileReadsZerosPastItsEndAndIsSeenChanged) {
    test::TempDir dir;
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    const std::string path = WriteOldFile(dir, "cut.qvt");
    DataFile dataFile;
    ASSERT_EQ(dataFile.Open(path), 0);
    EXPECT_FALSE(dataFile.Changed(0));

    ASSERT_TRUE(test::ShortenFile(path, HeaderSize + 1000 * uint64_t{VideoRecordSize}));
    std::vector<int64_t> timestamps(Records, -1);
    ASSERT_EQ(dataFile.GetTimestamps(0, Records, 0, timestamps.data()), 0);
    EXPECT_EQ(timestamps[999], 1000000 + 33333 * 999);
    EXPECT_EQ(timestamps[Records - 1], 0);
    std::vector<uint8_t> record(VideoRecordSize);
    EXPECT_EQ(dataFile.CopyRecords(2000, 1, 0, record.data()), ErrFailed);
    EXPECT_TRUE(dataFile.Changed(0));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(ChangedFileTest, FileRewrittenInPlaceIsSeenChanged) {
    test::TempDir dir;
    const std::string path = WriteOldFile(dir, "rewritten.qvt");
    DataFile dataFile;
    ASSERT_EQ(dataFile.Open(path), 0);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.seekp(HeaderSize + 10) && file.put('\x5A') && file.flush());
    }
    EXPECT_TRUE(dataFile.Changed(0));
}

} // namespace
} // namespace orvandel

// Process fields correction: which candidates are moved, where they go and
// how they are restamped.
#include <gtest/gtest.h>
#include <ostream>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "corrections/ProcessFieldsCorrection.h"
#include "datafile/Formats.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t Int64Min = std::numeric_limits<int64_t>::min();

// One record of the new file: the input record it comes from and its timestamp.
struct Placed {
    size_t from;
    int64_t timestamp;
};

class ProcessFieldsTest : public ::testing::Test {
protected:
    int32_t Run(const std::vector<int64_t>& timestamps, int64_t framePeriod) {
        fileSpec.timestamps = timestamps;
        input = test::WriteRecordFile(dir.File("run.qvt"), fileSpec);
        return correction.ProcessFile(input, framePeriod, corrected);
    }
    // The input's header block followed by the input records in `placed`
    // order, each with the given timestamp and every other byte unchanged.
    std::vector<uint8_t> Expected(const std::vector<Placed>& placed) const {
        std::vector<uint8_t> bytes = test::BuildRecordFile(fileSpec);
        std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + HeaderSize);
        for (const Placed& p : placed) {
            auto at = bytes.begin() + HeaderSize + static_cast<std::ptrdiff_t>(p.from * VideoRecordSize);
            std::vector<uint8_t> record(at, at + VideoRecordSize);
            WriteTimestamp(record.data(), RecordTimestampOffset, p.timestamp);
            expected.insert(expected.end(), record.begin(), record.end());
        }
        return expected;
    }
    std::string VideoName() const { return dir.File("run_PrcFields.qvt"); }

    test::TempDir dir;
    test::RecordFileSpec fileSpec;
    std::string input;
    ProcessFieldsCorrection correction;
    int32_t corrected = -7;
    RecordingMessageSink messages;
    ScopedMessageSink messageScope{messages};
    test::RecordingProgressSink progress;
    ScopedProgressSink progressScope{progress};
};

TEST_F(ProcessFieldsTest, WorkedExampleToTheByte) {
    ASSERT_EQ(Run({0, 101, 100, 200}, 100), 0);

    EXPECT_EQ(corrected, 1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(test::ReadFileBytes(VideoName()), Expected({{0, 0}, {2, 1}, {1, 101}, {3, 200}}));
    EXPECT_EQ(correction.GetNewVideoFileName(), VideoName());
    EXPECT_EQ(correction.GetWrittenFiles(), std::vector<std::string>{VideoName()});
    EXPECT_EQ(test::ReadFileBytes(input), test::BuildRecordFile(fileSpec));

    ASSERT_EQ(progress.windows.size(), 1u);
    EXPECT_EQ(progress.windows[0].caption, "Process Fields Correction - Phase 1 of 1");
    EXPECT_EQ(progress.windows[0].high, 4);
    EXPECT_TRUE(progress.windows[0].shown);
    EXPECT_TRUE(progress.windows[0].closed);
}

struct FieldsCase {
    const char* name;
    std::vector<int64_t> timestamps;
    int64_t framePeriod;
    std::vector<Placed> output;
    int32_t corrected;
};
// Test names in the output carry the row name, not its bytes.
void PrintTo(const FieldsCase& row, std::ostream* out) { *out << row.name; }

// Timestamps 0, 1000, 2000, ... for `count` records, then record `at` set to `value`.
std::vector<int64_t> Spaced(size_t count, size_t at, int64_t value) {
    std::vector<int64_t> timestamps;
    for (size_t i = 0; i < count; ++i) timestamps.push_back(1000 * static_cast<int64_t>(i) + 500);
    timestamps[0] = 0;
    timestamps[at] = value;
    return timestamps;
}

// The records of Spaced() in file order, record `moved` placed behind record 0 with timestamp 1.
std::vector<Placed> MovedBehindFirst(size_t count, size_t moved, int64_t value) {
    std::vector<int64_t> timestamps = Spaced(count, moved, value);
    std::vector<Placed> placed{{0, 0}, {moved, 1}};
    for (size_t i = 1; i < count; ++i)
        if (i != moved) placed.push_back({i, timestamps[i]});
    return placed;
}
std::vector<Placed> Unchanged(const std::vector<int64_t>& timestamps) {
    std::vector<Placed> placed;
    for (size_t i = 0; i < timestamps.size(); ++i) placed.push_back({i, timestamps[i]});
    return placed;
}

const FieldsCase fieldsCases[] = {
    {"OneRecord", {5}, 100, {{0, 5}}, 0},
    {"TwoRecordsNeverMove", {0, 100}, 100, {{0, 0}, {1, 100}}, 0},
    {"NextRecordIsNeverACandidate", {0, 100, 300}, 100, {{0, 0}, {1, 100}, {2, 300}}, 0},
    {"CandidateHundredAfterIsSearched", Spaced(102, 100, 77), 77, MovedBehindFirst(102, 100, 77), 1},
    {"CandidateHundredAndOneAfterIsNot", Spaced(102, 101, 77), 77, Unchanged(Spaced(102, 101, 77)), 0},
    {"PeriodPlusOneDoesNotCount", {0, 50, 101}, 100, {{0, 0}, {1, 50}, {2, 101}}, 0},
    {"PeriodMinusOneDoesNotCount", {0, 50, 99}, 100, {{0, 0}, {1, 50}, {2, 99}}, 0},
    {"LowestCandidateWins", {0, 50, 100, 100}, 100, {{0, 0}, {2, 1}, {1, 50}, {3, 100}}, 1},
    // Records 0 and 1 both lie one period before record 3: the lower index takes
    // it, and it is neither taken again nor examined itself (record 5 lies one
    // period after it and stays where it is).
    {"MovedRecordIsTakenOnceAndNotExamined", {0, 0, 500, 100, 1000, 200}, 100,
     {{0, 0}, {3, 1}, {1, 0}, {2, 500}, {4, 1000}, {5, 200}}, 1},
    {"EveryPartnerTakesItsOwn", {0, 5, 100, 105, 900}, 100,
     {{0, 0}, {2, 1}, {1, 5}, {3, 6}, {4, 900}}, 2},
    // The distance and the new stamp wrap around in 64 bits.
    {"DistanceAndStampWrapAround", {Int64Max, 7, Int64Min + 99}, 100,
     {{0, Int64Max}, {2, Int64Min}, {1, 7}}, 1},
    {"PalPeriod", {0, 40000, 20000}, 20000, {{0, 0}, {2, 1}, {1, 40000}}, 1},
};

class FieldsCandidates : public ProcessFieldsTest, public ::testing::WithParamInterface<FieldsCase> {};

TEST_P(FieldsCandidates, MovesExactlyTheRecordsOnePeriodAfterAPartner) {
    const FieldsCase& c = GetParam();
    ASSERT_EQ(Run(c.timestamps, c.framePeriod), 0);
    EXPECT_EQ(corrected, c.corrected);
    EXPECT_EQ(test::ReadFileBytes(VideoName()), Expected(c.output));
    EXPECT_TRUE(messages.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Rules, FieldsCandidates, ::testing::ValuesIn(fieldsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessFieldsTest, InputThatCannotBeOpenedLeavesTheCountAtZero) {
    EXPECT_EQ(correction.ProcessFile("", 16675, corrected), -1);
    EXPECT_EQ(corrected, 0);
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(dir.List().empty());
}

TEST_F(ProcessFieldsTest, SecondRunStartsAfresh) {
    ASSERT_EQ(Run({0, 101, 100, 200}, 100), 0);
    EXPECT_EQ(corrected, 1);
    const std::string other = test::WriteVideoFile(dir.File("next.qvt"), {0, 101, 100, 200});
    ASSERT_EQ(correction.ProcessFile(other, 16675, corrected), 0);
    EXPECT_EQ(corrected, 0);
    EXPECT_EQ(correction.GetNewVideoFileName(), dir.File("next_PrcFields.qvt"));
    EXPECT_EQ(test::VideoTimestampsOf(dir.File("next_PrcFields.qvt")), (std::vector<int64_t>{0, 101, 100, 200}));
}

} // namespace
} // namespace orvandel

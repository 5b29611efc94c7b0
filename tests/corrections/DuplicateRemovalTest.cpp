// Duplicate record removal: the search window, the kept and dropped records,
// the event file and the count.
#include <gtest/gtest.h>
#include <ostream>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "corrections/OutputNames.h"
#include "corrections/RecordSequence.h"
#include "corrections/DuplicateRemoval.h"
#include "datafile/Formats.h"
#include "platform/Message.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::Event;
using test::RecordFileSpec;

// Int64Max and Int64Min are used in DifferenceWrapsAround, where the 64-bit difference from the
// maximum to the minimum wraps to 1.
constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t Int64Min = std::numeric_limits<int64_t>::min();
// Each event's text is this prefix followed by the decimal timestamp of the kept record that the
// removed record repeats.
constexpr char Prefix[] = "Duplicate Event for time ";

// Members are built in declaration order, so each sink exists before its scope object installs it.
// They are destroyed in reverse order, so the scope is removed before the sink it points to goes
// away. Each test gets its own temporary directory.
class DuplicateRemovalTest : public ::testing::Test {
protected:
    // Writes run.qvt with the given records and runs the correction on it.
    int32_t Run(const std::vector<int64_t>& timestamps, const std::vector<int32_t>& contentIds,
                int32_t maxInterval, int32_t backtrack) {
        // The spec is kept in the fixture so that InputRecord and ExpectedVideo can later rebuild
        // byte-identical input from it.
        fileSpec.timestamps = timestamps;
        fileSpec.contentIds = contentIds;
        input = test::WriteRecordFile(dir.File("run.qvt"), fileSpec);
        // The return value is 0 on success and -1 on refusal or failure; `found` receives the
        // duplicate count.
        return correction.ProcessFile(input, maxInterval, backtrack, found);
    }
    // Rebuilds the whole input and slices out one record. Record index 2 starts at HeaderSize + 2
    // * VideoRecordSize. The index must be below the record count.
    std::vector<uint8_t> InputRecord(size_t index) const {
        std::vector<uint8_t> bytes = test::BuildRecordFile(fileSpec);
        auto at = bytes.begin() + HeaderSize + static_cast<std::ptrdiff_t>(index * VideoRecordSize);
        return {at, at + VideoRecordSize};
    }
    // The header block of the input followed by the input records `kept`.
    std::vector<uint8_t> ExpectedVideo(const std::vector<size_t>& kept) const {
        // The header is copied byte for byte, so the new file must keep it unchanged. Records
        // follow in the order given in `kept`.
        std::vector<uint8_t> bytes = test::BuildRecordFile(fileSpec);
        std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + HeaderSize);
        for (size_t index : kept) {
            std::vector<uint8_t> record = InputRecord(index);
            expected.insert(expected.end(), record.begin(), record.end());
        }
        return expected;
    }
    // Both output names come from the input's stem plus a fixed suffix, and are written beside the
    // input.
    std::string VideoName() const { return dir.File("run_DupRem.qvt"); }
    std::string EventName() const { return dir.File("run_DupEV.qev"); }

    test::TempDir dir;
    RecordFileSpec fileSpec;
    std::string input;
    DuplicateRemoval correction;
    // -7 is a sentinel, so tests can tell whether ProcessFile touched the count.
    int32_t found = -7;
    RecordingMessageSink messages;
    ScopedMessageSink messageScope{messages};
    test::RecordingProgressSink progress;
    ScopedProgressSink progressScope{progress};
};

// 430 - 400 = 30 is below 100, so record 2 is examined and found to match record 1. 900 - 800 =
// 100 is not below the maximum, so record 4 is never examined and stays.
TEST_F(DuplicateRemovalTest, WorkedExampleToTheByte) {
    // The record at 430 repeats the one at 400, the one at 900 the one at 800.
    ASSERT_EQ(Run({0, 400, 430, 800, 900}, {0, 1, 1, 3, 3}, 100, 120), 0);

    EXPECT_EQ(found, 1);
    EXPECT_TRUE(messages.messages.empty());
    // The expected event record is all zeros except the removed record's timestamp and the text.
    // The rest of the text field therefore stays zero-filled.
    std::vector<uint8_t> event(EventRecordSize, 0);
    WriteTimestamp(event.data(), RecordTimestampOffset, 430);
    const std::string text = std::string(Prefix) + "400";
    std::copy(text.begin(), text.end(), event.begin() + EventStringOffset);
    EXPECT_EQ(test::ReadFileBytes(EventName()), event);
    EXPECT_EQ(test::ReadFileBytes(VideoName()), ExpectedVideo({0, 1, 3, 4}));
    EXPECT_EQ(correction.GetNewVideoFileName(), VideoName());
    // The event file is listed before the new video file.
    EXPECT_EQ(correction.GetWrittenFiles(), (std::vector<std::string>{EventName(), VideoName()}));
    // The input file must be left byte-identical.
    EXPECT_EQ(test::ReadFileBytes(input), test::BuildRecordFile(fileSpec));

    // Both phases report a range from 0 to the record count of 5, and each window must be shown
    // and then closed.
    ASSERT_EQ(progress.windows.size(), 2u);
    EXPECT_EQ(progress.Captions(),
              (std::vector<std::string>{"Duplicate Record Removal - Phase 1 of 2 - Searching for duplicates",
                                        "Duplicate Record Removal - Phase 2 of 2 - Writing new Video File"}));
    for (const auto& window : progress.windows) {
        EXPECT_EQ(window.low, 0);
        EXPECT_EQ(window.high, 5);
        EXPECT_TRUE(window.shown);
        EXPECT_TRUE(window.closed);
    }
}

// One row of the window rules. `kept` lists input indices in output order, and `events` lists
// expected events in file order.
struct SearchCase {
    const char* name;
    std::vector<int64_t> timestamps;
    std::vector<int32_t> contentIds;
    int32_t maxInterval;
    int32_t backtrack;
    std::vector<size_t> kept;    // input records in the new file
    std::vector<Event> events;   // removed record's time, text naming the kept one
};
// Test names in the output carry the row name, not its bytes.
void PrintTo(const SearchCase& row, std::ostream* out) { *out << row.name; }

// std::to_string keeps the minus sign, so -500 gives "...time -500".
std::string Text(int64_t matched) { return std::string(Prefix) + std::to_string(matched); }

// The rows show when a record is examined: its timestamp minus its predecessor's must be at least
// 0 and below maxInterval. 0 counts, as in IdenticalTimestamps, while 100 and negative differences
// do not. An examined record is compared with up to `backtrack` earlier records, stopping at
// record 0, and the earliest match is named. Only the record is dropped, never other records that
// share its timestamp.
const SearchCase searchCases[] = {
    {"DifferenceEqualToMaximumIsNotExamined", {0, 100}, {0, 0}, 100, 120, {0, 1}, {}},
    {"DifferenceJustBelowMaximumIsExamined", {0, 99}, {0, 0}, 100, 120, {0}, {{99, Text(0)}}},
    {"DifferenceAboveMaximumIsNotExamined", {0, 5000}, {0, 0}, 100, 120, {0, 1}, {}},
    {"TimeRunningBackwardsIsNotExamined", {1000, 990}, {0, 0}, 100, 120, {0, 1}, {}},
    // Only the predecessor's distance decides: the window itself has no time limit.
    {"WindowReachesRecordsFarBackInTime", {0, 10000, 10050}, {0, 1, 0}, 100, 120, {0, 1},
     {{10050, Text(0)}}},
    // With backtrack count 3, record 4 is compared with records 1 to 3.
    {"RepeatBeyondBacktrackIsNotFound", {0, 10, 20, 30, 40}, {0, 1, 2, 3, 0}, 100, 3, {0, 1, 2, 3, 4}, {}},
    {"RepeatAtBacktrackIsFound", {0, 10, 20, 30, 40}, {0, 1, 2, 3, 1}, 100, 3, {0, 1, 2, 3}, {{40, Text(10)}}},
    {"WindowStartsAtTheFirstRecord", {0, 10, 20, 30}, {0, 1, 2, 0}, 100, 5, {0, 1, 2}, {{30, Text(0)}}},
    {"EarliestMatchInTheWindowWins", {0, 10, 20}, {0, 0, 0}, 100, 120, {0},
     {{10, Text(0)}, {20, Text(0)}}},
    // The repeated record stays even when both carry the same timestamp.
    {"IdenticalTimestampsKeepTheFirst", {0, 50, 50}, {0, 1, 1}, 100, 120, {0, 1}, {{50, Text(50)}}},
    // A record that only shares a duplicate's timestamp is not dropped.
    {"RecordSharingADuplicatesTimestampStays", {0, 400, 430, 430}, {0, 1, 1, 2}, 100, 120,
     {0, 1, 3}, {{430, Text(400)}}},
    // Differences wrap around in 64 bits: the maximum followed by the minimum is 1 apart.
    {"DifferenceWrapsAround", {Int64Max, Int64Min}, {0, 0}, 100, 120, {0},
     {{Int64Min, Text(Int64Max)}}},
    {"NegativeTimestampsInTheText", {-500, -450}, {0, 0}, 100, 120, {0}, {{-450, Text(-500)}}},
    {"OneRecord", {7}, {0}, 100, 120, {0}, {}},
};

class DuplicateSearch : public DuplicateRemovalTest, public ::testing::WithParamInterface<SearchCase> {};

// Each row is checked for the count, the exact new file bytes, and every event's timestamp and
// text in order.
TEST_P(DuplicateSearch, KeepsAndLogsExactlyTheDuplicatesFound) {
    const SearchCase& c = GetParam();
    ASSERT_EQ(Run(c.timestamps, c.contentIds, c.maxInterval, c.backtrack), 0);
    EXPECT_EQ(found, static_cast<int32_t>(c.events.size()));
    EXPECT_EQ(test::ReadFileBytes(VideoName()), ExpectedVideo(c.kept));
    std::vector<Event> events = test::ReadEvents(EventName());
    ASSERT_EQ(events.size(), c.events.size());
    // The event file must hold nothing but fixed-size event records, with no header, so an empty
    // list means an empty file.
    EXPECT_EQ(test::ReadFileBytes(EventName()).size(), c.events.size() * EventRecordSize);
    for (size_t k = 0; k < events.size(); ++k) {
        EXPECT_EQ(events[k].timestamp, c.events[k].timestamp) << "event " << k;
        EXPECT_EQ(events[k].text, c.events[k].text) << "event " << k;
    }
    EXPECT_TRUE(messages.messages.empty());
}

// gtest requires these suffixes to be unique and made only of letters, digits and underscores, so
// every row name must follow that rule.
INSTANTIATE_TEST_SUITE_P(Window, DuplicateSearch, ::testing::ValuesIn(searchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file large enough to be searched in two halves at once: duplicates at
// the first record examined, around the edges of the pieces and of the
// halves (repeating records of the other half) and at the last record are
// all found, and listed in file order.
TEST_F(DuplicateRemovalTest, FileSearchedInTwoHalvesFindsWhatOneSearchFinds) {
    // `piece` is the number of whole records in one scan piece. With count = 2 * piece + 501 and a
    // `piece` of 1000, count is 2501 and `half` is 1 + 1250 = 1251.
    constexpr int32_t piece = static_cast<int32_t>(ScanPieceBytes / VideoRecordSize);
    const int32_t count = 2 * piece + 501;
    const int32_t half = 1 + (count - 1) / 2;  // where the second half begins
    // Steps of 10 keep every predecessor difference below 100, so every record is examined.
    // Distinct content ids mean only the planted records match.
    std::vector<int64_t> timestamps;
    std::vector<int32_t> contentIds;
    for (int32_t i = 0; i < count; ++i) {
        timestamps.push_back(10 * int64_t{i});
        contentIds.push_back(i);
    }
    // Each duplicate repeats the record `back` places before it.
    const std::vector<std::pair<int32_t, int32_t>> duplicates = {
        {1, 1}, {piece - 1, 3}, {piece, 3}, {piece + 1, 3}, {half - 1, 2},
        {half, 3}, {half + 1, 3}, {half + 60, 119}, {count - 1, 5}};
    // Every `back` is at most 120, the backtrack used below. {half + 60, 119} reaches back to half
    // - 59, across the boundary between the halves.
    for (auto [at, back] : duplicates) contentIds[static_cast<size_t>(at)] = contentIds[static_cast<size_t>(at - back)];

    ASSERT_EQ(Run(timestamps, contentIds, 100, 120), 0);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(found, static_cast<int32_t>(duplicates.size()));
    std::vector<Event> events = test::ReadEvents(EventName());
    ASSERT_EQ(events.size(), duplicates.size());
    std::vector<int64_t> kept = timestamps;
    // Erasing from the highest index down keeps the lower indices, which are still to be erased,
    // valid. This requires `duplicates` to be sorted by position, which also gives the expected
    // event order.
    for (size_t k = duplicates.size(); k-- > 0;) {
        const auto [at, back] = duplicates[k];
        EXPECT_EQ(events[k].timestamp, timestamps[static_cast<size_t>(at)]) << "event " << k;
        EXPECT_EQ(events[k].text, Text(timestamps[static_cast<size_t>(at - back)])) << "event " << k;
        kept.erase(kept.begin() + at);
    }
    EXPECT_EQ(test::VideoTimestampsOf(VideoName()), kept);
}

// Records that differ in one byte outside the timestamp field are not duplicates.
TEST_F(DuplicateRemovalTest, OneDifferingByteOutsideTheTimestampKeepsTheRecord) {
    // Offsets 0 and VideoRecordSize - 1 cover both ends of record 1. Each pass rewrites run.qvt
    // and reuses the same correction object.
    for (size_t differing : {size_t{0}, size_t{5}, size_t{14}, size_t{VideoRecordSize - 1}}) {
        fileSpec.timestamps = {0, 10};
        fileSpec.contentIds = {0, 0};
        std::vector<uint8_t> bytes = test::BuildRecordFile(fileSpec);
        // Only the low bit of one byte of the second record changes, so its timestamp is still 10.
        bytes[HeaderSize + VideoRecordSize + differing] ^= 0x01;
        input = dir.File("run.qvt");
        test::WriteFileBytes(input, bytes);
        ASSERT_EQ(correction.ProcessFile(input, 100, 120, found), 0);
        EXPECT_EQ(found, 0) << "byte " << differing;
        EXPECT_EQ(test::VideoTimestampsOf(VideoName()), (std::vector<int64_t>{0, 10}));
    }
}

// A successful run first sets a known output name and directory listing, so the test can show that
// refusals leave both alone.
TEST_F(DuplicateRemovalTest, RefusedCallShowsNothingAndChangesNothing) {
    ASSERT_EQ(Run({0, 10}, {0, 0}, 100, 120), 0);
    const std::string lastVideoName = correction.GetNewVideoFileName();
    const std::vector<std::string> before = dir.List();

    struct Refusal {
        std::string name;
        int32_t maxInterval, backtrack;
    };
    // The refusals are an empty name, a maxInterval of 0 or below, and a backtrack of 0 or below.
    const Refusal refusals[] = {{"", 100, 120},
                                {dir.File("other.qvt"), 0, 120},
                                {dir.File("other.qvt"), -5, 120},
                                {dir.File("other.qvt"), 100, 0},
                                {dir.File("other.qvt"), 100, -1}};
    for (const Refusal& r : refusals) {
        found = -7;
        // A refusal returns -1 and leaves `found` and the output name untouched. It does clear the
        // written-file list, which held two names after the first run.
        EXPECT_EQ(correction.ProcessFile(r.name, r.maxInterval, r.backtrack, found), -1);
        EXPECT_EQ(found, -7);
        EXPECT_EQ(correction.GetNewVideoFileName(), lastVideoName);
        EXPECT_TRUE(correction.GetWrittenFiles().empty());
    }
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(dir.List(), before);
}

// Opening fails after the output name has been derived, so the name is still reported. The single
// message carries the error code and the system text.
TEST_F(DuplicateRemovalTest, InputThatCannotBeOpenedWritesNothing) {
    found = -7;
    EXPECT_EQ(correction.ProcessFile(dir.File("missing.qvt"), 100, 120, found), -1);
    EXPECT_EQ(found, -7);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], "Error opening file; microsoft error code:2 (" + dir.File("missing.qvt") +
                                        ": No such file or directory)");
    EXPECT_TRUE(dir.List().empty());
    EXPECT_EQ(correction.GetNewVideoFileName(), dir.File("missing_DupRem.qvt"));
}

// The count is reset rather than added to the previous 2. An event file is still created even when
// it stays empty.
TEST_F(DuplicateRemovalTest, SecondRunStartsAfresh) {
    ASSERT_EQ(Run({0, 10, 20}, {0, 0, 0}, 100, 120), 0);
    EXPECT_EQ(found, 2);
    const std::string other = test::WriteVideoFile(dir.File("next.qvt"), {0, 10, 20});
    ASSERT_EQ(correction.ProcessFile(other, 100, 120, found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(correction.GetNewVideoFileName(), dir.File("next_DupRem.qvt"));
    EXPECT_EQ(test::ReadFileBytes(dir.File("next_DupEV.qev")).size(), 0u);
    EXPECT_EQ(test::VideoTimestampsOf(dir.File("next_DupRem.qvt")), (std::vector<int64_t>{0, 10, 20}));
}

} // namespace
} // namespace orvandel

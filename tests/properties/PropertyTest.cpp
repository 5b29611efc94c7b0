// Seeded property test: a few thousand small adversarial recordings, each
// corrected by every correction and by the whole chain. Every file written is
// compared byte for byte with what the rules give (Rules.cpp), and what must
// always hold is checked on the files themselves: the header block copied
// (none for an input without one), the length, every byte outside the
// timestamp field unchanged, records kept or dropped as the correction says,
// the order correction's output in order with event files matching it record
// for record, the smoothing outputs' spacing. Nothing else is left in the
// folder, and the input is unchanged.
//
// A failure names the case's seed; ORVANDEL_PROPERTY_SEED and
// ORVANDEL_PROPERTY_CASES run other cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

#include "chain/ProcessingChain.h"
#include "support/ChainSupport.h"
#include "corrections/DuplicateRemoval.h"
#include "corrections/ProcessFieldsCorrection.h"
#include "corrections/RecordOrderCorrection.h"
#include "corrections/RecordSmoothing.h"
#include "datafile/Formats.h"
#include "platform/Message.h"
#include "properties/Cases.h"
#include "properties/Rules.h"
#include "support/Fixture.h"

namespace orvandel::properties {
namespace {

using Bytes = std::vector<uint8_t>;

// The whole file in one read (the test reads many thousands of files).
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    Bytes bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + path);
    return bytes;
}

constexpr int32_t Untouched = 0x5EED;
constexpr char IncompleteRecordText[] = "Corrupt file - incomplete record encountered";

int64_t WrappingSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Offset of an output file's first record.
size_t RecordsStart(const Recording& input) { return input.withHeader ? HeaderSize : 0; }

const uint8_t* RecordAt(const Bytes& file, const Recording& input, size_t index) {
    return file.data() + RecordsStart(input) + index * VideoRecordSize;
}

int64_t TimestampAt(const Bytes& file, const Recording& input, size_t index) {
    return ReadTimestamp(RecordAt(file, input, index), RecordTimestampOffset);
}

bool SameOutsideTimestamp(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, RecordTimestampOffset) == 0 &&
           std::memcmp(a + RecordTimestampOffset + 8, b + RecordTimestampOffset + 8,
                       VideoRecordSize - RecordTimestampOffset - 8) == 0;
}

std::string FirstDifference(const Bytes& actual, const Bytes& expected) {
    size_t common = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < common; ++i)
        if (actual[i] != expected[i]) return "first difference at byte " + std::to_string(i);
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
}

FieldStandard StandardOf(const Case& c) { return c.frameRateIndex == 1 ? FieldStandard::Pal : FieldStandard::Ntsc; }

class Properties : public ::testing::Test {
protected:
    std::string InputName() const { return folder.File("in.qvt"); }

    // Runs `check` on every case: a fresh folder holding only the case's
    // input, no messages yet. Stops at the first case that fails.
    void ForEachCase(const std::function<void(const Case&)>& check) {
        const int32_t count = CaseCount();
        for (int32_t index = 0; index < count; ++index) {
            Case c = MakeCase(static_cast<uint64_t>(index));
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                std::filesystem::remove_all(entry.path());
            inputBytes = FileBytes(c.input);
            test::WriteFileBytes(InputName(), inputBytes);
            messages.messages.clear();
            SCOPED_TRACE("case " + std::to_string(index) + ", " + Describe(c));
            check(c);
            if (HasFailure()) return;
        }
    }

    // The folder holds the input, unchanged, and exactly `files`, each with
    // the bytes given.
    void ExpectFolder(const std::vector<std::pair<std::string, Bytes>>& files) {
        std::set<std::string> expectedNames{"in.qvt"};
        for (const auto& [name, bytes] : files) expectedNames.insert(std::filesystem::path(name).filename().string());
        std::vector<std::string> actual = folder.List();
        EXPECT_EQ(actual, std::vector<std::string>(expectedNames.begin(), expectedNames.end()));
        EXPECT_TRUE(ReadFileBytes(InputName()) == inputBytes) << "the input changed";
        for (const auto& [name, bytes] : files) {
            if (!test::FileExists(name)) continue;  // reported by the listing
            Bytes written = ReadFileBytes(name);
            EXPECT_TRUE(written == bytes) << name << ": " << FirstDifference(written, bytes);
        }
    }

    void ExpectStep(const Case& c, const StepResult& expected, int32_t status) {
        EXPECT_EQ(status, expected.status);
        std::vector<std::pair<std::string, Bytes>> files;
        for (const ExpectedFile& file : expected.files)
            files.emplace_back(OutputName(InputName(), file.suffix), file.bytes);
        ExpectFolder(files);
        ExpectMessages(c, expected.opensInput, expected.ownMessages);
    }

    // One message per open of an input with a trailing piece, and the
    // correction's own; an input without records gives the data file
    // layer's reasons.
    void ExpectMessages(const Case& c, bool opensInput, int32_t ownMessages) {
        if (!opensInput) {
            EXPECT_EQ(messages.messages.size(), static_cast<size_t>(ownMessages));
            return;
        }
        if (c.input.records.empty()) {
            EXPECT_FALSE(messages.messages.empty());
            return;
        }
        size_t incomplete = 0;
        for (const std::string& text : messages.messages)
            if (text.starts_with(IncompleteRecordText)) ++incomplete;
        EXPECT_EQ(incomplete, c.input.trailingBytes > 0 ? 1u : 0u);
        EXPECT_EQ(messages.messages.size() - incomplete, static_cast<size_t>(ownMessages))
            << (messages.messages.empty() ? std::string() : messages.messages.back());
    }

    // What holds for every new video file: the input's header block (none
    // without one), one whole record per record written, and every byte of
    // a record outside its timestamp as in the input record it came from.
    void CheckVideoFile(const Recording& input, const Bytes& output, const std::vector<int32_t>& origin) {
        const size_t start = RecordsStart(input);
        ASSERT_EQ(output.size(), start + origin.size() * VideoRecordSize);
        EXPECT_TRUE(std::equal(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(start), inputBytes.begin()))
            << "header block not copied";
        for (size_t k = 0; k < origin.size(); ++k)
            EXPECT_TRUE(SameOutsideTimestamp(RecordAt(output, input, k),
                                             RecordAt(inputBytes, input, static_cast<size_t>(origin[k]))))
                << "record " << k << " changed outside its timestamp";
    }

    // Event records: zero prefix and numeric fields, and the text `prefix`
    // followed by `number`.
    void CheckEvent(const uint8_t* event, int64_t timestamp, const std::string& prefix, int64_t number) {
        EXPECT_EQ(ReadTimestamp(event, RecordTimestampOffset), timestamp);
        for (int32_t b = 0; b < EventStringOffset; ++b)
            if (b < RecordTimestampOffset || b >= RecordTimestampOffset + 8) { EXPECT_EQ(event[b], 0) << "byte " << b; }
        const char* text = reinterpret_cast<const char*>(event + EventStringOffset);
        EXPECT_EQ(std::string(text, strnlen(text, EventStringLength)), prefix + std::to_string(number));
    }

    test::TempDir folder;
    Bytes inputBytes;
    RecordingMessageSink messages;
    ScopedMessageSink scopedMessages{messages};
};

TEST_F(Properties, DuplicateRemoval) {
    DuplicateRemoval correction;
    ForEachCase([&](const Case& c) {
        StepResult expected = DuplicateRule(c.input, c.maxTimeInterval, c.backtrackRecords);
        int32_t found = Untouched;
        int32_t status = correction.ProcessFile(InputName(), c.maxTimeInterval, c.backtrackRecords, found);
        ExpectStep(c, expected, status);
        if (!expected.opensInput) { EXPECT_EQ(found, Untouched); }
        if (status != 0 || expected.status != 0) return;
        EXPECT_EQ(found, expected.count);

        // Records are dropped only as duplicates, one event each: the event
        // is stamped with the dropped record's time and names the time of an
        // earlier record of equal content inside the window.
        const Bytes video = ReadFileBytes(OutputName(InputName(), "_DupRem.qvt"));
        const Bytes events = ReadFileBytes(OutputName(InputName(), "_DupEV.qev"));
        CheckVideoFile(c.input, video, expected.origin);
        const auto& records = c.input.records;
        ASSERT_EQ(events.size(), (records.size() - expected.origin.size()) * EventRecordSize);
        size_t kept = 0, event = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            if (kept < expected.origin.size() && expected.origin[kept] == static_cast<int32_t>(i)) {
                ++kept;
                continue;
            }
            ASSERT_GT(i, 0u);
            EXPECT_LT(static_cast<uint64_t>(WrappingSub(records[i].timestamp, records[i - 1].timestamp)),
                      static_cast<uint64_t>(c.maxTimeInterval));
            const uint8_t* record = events.data() + event * EventRecordSize;
            const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(i) - c.backtrackRecords);
            int64_t matched = -1;
            for (int64_t j = first; j < static_cast<int64_t>(i) && matched < 0; ++j)
                if (SameOutsideTimestamp(RecordAt(inputBytes, c.input, static_cast<size_t>(j)),
                                         RecordAt(inputBytes, c.input, i)))
                    matched = j;
            ASSERT_GE(matched, 0) << "record " << i << " dropped without an equal record in its window";
            CheckEvent(record, records[i].timestamp, "Duplicate Event for time ",
                       records[static_cast<size_t>(matched)].timestamp);
            ++event;
        }
    });
}

TEST_F(Properties, FieldsCorrection) {
    ProcessFieldsCorrection correction;
    ForEachCase([&](const Case& c) {
        const int64_t period = FieldPeriod(StandardOf(c));
        StepResult expected = FieldsRule(c.input, period);
        int32_t corrected = Untouched;
        int32_t status = correction.ProcessFile(InputName(), period, corrected);
        ExpectStep(c, expected, status);
        if (status != 0 || expected.status != 0) return;
        EXPECT_EQ(corrected, expected.count);

        // Every record written once; a moved record sits right behind the
        // record one frame period before it, 2 to 100 places earlier in the
        // input, stamped one microsecond after it; the others keep their order.
        const Bytes video = ReadFileBytes(OutputName(InputName(), "_PrcFields.qvt"));
        CheckVideoFile(c.input, video, expected.origin);
        const auto& records = c.input.records;
        std::vector<int32_t> sorted = expected.origin;
        std::sort(sorted.begin(), sorted.end());
        for (size_t k = 0; k < sorted.size(); ++k) ASSERT_EQ(sorted[k], static_cast<int32_t>(k));
        int32_t moved = 0, lastKept = -1;
        for (size_t k = 0; k < expected.origin.size(); ++k) {
            const int32_t from = expected.origin[k];
            const int64_t stamp = TimestampAt(video, c.input, k);
            if (stamp == records[static_cast<size_t>(from)].timestamp) {
                EXPECT_GT(from, lastKept);
                lastKept = from;
                continue;
            }
            ++moved;
            ASSERT_GT(k, 0u);
            const int32_t partner = expected.origin[k - 1];
            EXPECT_GE(from - partner, 2);
            EXPECT_LE(from - partner, 100);
            EXPECT_EQ(WrappingSub(records[static_cast<size_t>(from)].timestamp,
                                  records[static_cast<size_t>(partner)].timestamp),
                      period);
            EXPECT_EQ(WrappingSub(stamp, TimestampAt(video, c.input, k - 1)), 1);
        }
        EXPECT_EQ(moved, corrected);
    });
}

TEST_F(Properties, OrderCorrection) {
    RecordOrderCorrection correction;
    ForEachCase([&](const Case& c) {
        StepResult expected = OrderRule(c.input);
        int32_t outOfOrder = Untouched;
        int32_t status = correction.ProcessFile(InputName(), outOfOrder);
        ExpectStep(c, expected, status);
        if (status != 0 || expected.status != 0) return;
        EXPECT_EQ(outOfOrder, expected.count);

        // In order as the correction compares (the wrapped difference to the
        // record before is not negative), and in plain signed order when the
        // timestamps keep away from the ends of the 64-bit range; each
        // re-stamped record is in both event files, in record order.
        const Bytes video = ReadFileBytes(OutputName(InputName(), "_OrdCor.qvt"));
        const Bytes original = ReadFileBytes(OutputName(InputName(), "_OrdCorEvOg.qev"));
        const Bytes modified = ReadFileBytes(OutputName(InputName(), "_OrdCorEvMod.qev"));
        CheckVideoFile(c.input, video, expected.origin);
        const auto& records = c.input.records;
        bool moderate = true;
        for (const Record& record : records)
            moderate = moderate && record.timestamp >= 0 && record.timestamp < (int64_t{1} << 62);
        ASSERT_EQ(original.size(), static_cast<size_t>(outOfOrder) * EventRecordSize);
        ASSERT_EQ(modified.size(), original.size());
        size_t event = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const int64_t stamp = TimestampAt(video, c.input, i);
            if (i > 0) {
                const int64_t before = TimestampAt(video, c.input, i - 1);
                EXPECT_GE(WrappingSub(stamp, before), 0) << "record " << i;
                if (moderate) { EXPECT_GE(stamp, before) << "record " << i; }
            }
            if (stamp == records[i].timestamp) continue;
            ASSERT_LT(event, static_cast<size_t>(outOfOrder));
            CheckEvent(original.data() + event * EventRecordSize, records[i].timestamp,
                       "Original Timestamp that was modified Event for time ", records[i].timestamp);
            CheckEvent(modified.data() + event * EventRecordSize, stamp, "Modified Timestamp Event for time ", stamp);
            ++event;
        }
        EXPECT_EQ(event, static_cast<size_t>(outOfOrder));
    });
}

// Smoothing keeps every record in place and the last one's timestamp, and
// never gives a timestamp before time zero. With binning, successive records
// end up a whole number (at least one) of frame periods apart, up to the
// truncation to whole microseconds; without binning each record lies at
// least one period before the next, keeping its own timestamp where it did.
void CheckSpacing(const Recording& input, const Bytes& video, bool binning, double period) {
    const auto& records = input.records;
    const size_t n = records.size();
    std::vector<int64_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = TimestampAt(video, input, i);
    EXPECT_EQ(out[n - 1], records[n - 1].timestamp);
    for (int64_t stamp : out) EXPECT_GE(stamp, 0);
    // Checked where doubles hold the timestamps exactly.
    const bool exact = out[n - 1] < (int64_t{1} << 40);
    for (size_t i = 0; i + 1 < n; ++i) {
        const int64_t gap = out[i + 1] - out[i];
        if (binning) {
            if (!exact || out[i] == 0) continue;
            double k = std::max(1.0, std::round(static_cast<double>(gap) / period));
            EXPECT_LT(std::fabs(static_cast<double>(gap) - k * period), 1.001)
                << "records " << i << " and " << i + 1 << " are " << gap << " apart";
        } else if (std::isnan(period)) {
            EXPECT_EQ(out[i], records[i].timestamp);
        } else {
            const double own = static_cast<double>(WrappingSub(out[i + 1], records[i].timestamp));
            if (own >= period) {
                EXPECT_EQ(out[i], records[i].timestamp) << "record " << i;
            } else {
                EXPECT_EQ(out[i], static_cast<int64_t>(static_cast<double>(out[i + 1]) - period)) << "record " << i;
                // (A period below half a unit in the last place of the next
                // timestamp vanishes in the subtraction.)
                const double next = static_cast<double>(out[i + 1]);
                if (exact && out[i] > 0 && next - period != next) {
                    EXPECT_GE(static_cast<double>(gap), period) << "record " << i;
                }
            }
        }
    }
}

void SameFramePeriod(double actual, double expected) {
    if (std::isnan(expected)) EXPECT_TRUE(std::isnan(actual)) << actual;
    else EXPECT_EQ(actual, expected);
}

class SmoothingProperties : public Properties {
protected:
    template <typename Correction>
    void Run(Correction& correction, bool binning) {
        ForEachCase([&](const Case& c) {
            StepResult expected = SmoothingRule(c.input, binning, c.overridePeriod, c.givenPeriod);
            const double before = c.overridePeriod ? c.givenPeriod : 12345.0;
            double frameRate = before;
            int32_t status = correction.ProcessFile(InputName(), frameRate, c.overridePeriod);
            ExpectStep(c, expected, status);
            if (status != 0 || expected.status != 0) {
                // A refused run leaves the period as it was.
                SameFramePeriod(frameRate, before);
                return;
            }
            SameFramePeriod(frameRate, expected.framePeriod);
            const Bytes video = ReadFileBytes(OutputName(InputName(), binning ? "_Smoothed.qvt" : "_SmoothedNoBins.qvt"));
            CheckVideoFile(c.input, video, expected.origin);
            CheckSpacing(c.input, video, binning, expected.framePeriod);
        });
    }
};

TEST_F(SmoothingProperties, WithBinning) {
    RecordSmoothing correction;
    Run(correction, true);
}

TEST_F(SmoothingProperties, WithoutBinning) {
    RecordSmoothingNoBins correction;
    Run(correction, false);
}

// Retiming keeps every record in place and changes only timestamps, which
// end up strictly increasing and never before time zero; a record at or
// before the one before it comes 1 after it. (How close to their true time
// the records end up, and the offsets of crowded records, are checked on
// recordings from known clocks in RetimingTest.) A run it refuses says why
// and leaves no file.
TEST_F(Properties, Retiming) {
    ProcessingChain chain;
    ForEachCase([&](const Case& c) {
        ChainSettings settings;
        settings.inputFileName = InputName();
        settings.steps.retiming = RetimingParameters{};
        const RunResult result = chain.Run(settings);
        const std::string output = OutputName(InputName(), "_Retimed.qvt");
        if (!result.Complete()) {
            EXPECT_FALSE(messages.messages.empty());
            ExpectFolder({});
            return;
        }
        const Bytes video = ReadFileBytes(output);
        std::vector<int32_t> origin(c.input.records.size());
        for (size_t i = 0; i < origin.size(); ++i) origin[i] = static_cast<int32_t>(i);
        CheckVideoFile(c.input, video, origin);
        const auto& records = c.input.records;
        for (size_t i = 0; i < records.size(); ++i) {
            const int64_t stamp = TimestampAt(video, c.input, i);
            EXPECT_GE(stamp, 0) << "record " << i;
            if (i == 0) continue;
            const int64_t before = TimestampAt(video, c.input, i - 1);
            ASSERT_GT(stamp, before) << "record " << i;
            const int64_t own = WrappingSub(records[i].timestamp, records[i - 1].timestamp);
            if (own <= 0) {
                EXPECT_EQ(stamp, before + 1) << "record " << i;
            }
        }
    });
}

// The chain in each of its write modes. Every step decides the same
// whatever is written: a final-only run writes the default run's event files
// and last video file, byte for byte, and nothing else; a dry run writes
// nothing and names what the default run writes. Results and messages are
// the same in every mode.
TEST_F(Properties, WholeChain) {
    ProcessingChain chain;
    ForEachCase([&](const Case& c) {
        ChainCase settings;
        settings.maxTimeInterval = c.maxTimeInterval;
        settings.backtrackRecords = c.backtrackRecords;
        settings.fieldsFramePeriod = FieldPeriod(StandardOf(c));
        settings.withoutBinning = c.withoutBinning;
        settings.overridePeriod = c.overridePeriod;
        settings.givenPeriod = c.givenPeriod;
        const ChainResult expected = ChainRule(c.input, InputName(), settings);
        std::vector<std::string> names;
        for (const auto& file : expected.files) names.push_back(file.first);
        // The final-only files: the default run's, less the video files
        // before the last.
        std::vector<std::pair<std::string, Bytes>> finalFiles;
        for (const auto& file : expected.files)
            if (file.first.ends_with(".qev") || file.first == names.back()) finalFiles.push_back(file);

        // The dry run comes right after the default run and must leave its
        // files as they are.
        for (WriteMode mode : {WriteMode::EveryStep, WriteMode::DryRun, WriteMode::FinalOnly}) {
            SCOPED_TRACE(mode == WriteMode::EveryStep ? "every step" : mode == WriteMode::FinalOnly ? "final only" : "dry run");
            if (mode != WriteMode::DryRun) {
                for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                    if (entry.path().filename() != "in.qvt") std::filesystem::remove_all(entry.path());
            }
            messages.messages.clear();

            ChainSettings run;
            run.inputFileName = InputName();
            run.steps.duplicates = DuplicatesParameters{c.maxTimeInterval, c.backtrackRecords};
            run.steps.fields = FieldsParameters{StandardOf(c)};
            run.steps.order = OrderParameters{};
            run.steps.smoothing = SmoothingParameters{c.withoutBinning ? SmoothingGrid::Unbinned : SmoothingGrid::Binned, {}};
            if (c.overridePeriod) run.steps.smoothing->framePeriod = c.givenPeriod;
            run.writeMode = mode;
            RunResult outcome = chain.Run(run);

            EXPECT_EQ(outcome.Complete(), expected.complete);
            EXPECT_EQ(static_cast<int32_t>(test::CompletedSteps(outcome).size()), expected.stepsCompleted);
            switch (mode) {
            case WriteMode::EveryStep:
                EXPECT_EQ(outcome.outputs, names);
                ExpectFolder(expected.files);
                break;
            case WriteMode::FinalOnly: {
                // A refusal comes before anything is written.
                const auto written = expected.complete ? finalFiles : decltype(finalFiles){};
                std::vector<std::string> writtenNames;
                for (const auto& file : written) writtenNames.push_back(file.first);
                EXPECT_EQ(outcome.outputs, writtenNames);
                ExpectFolder(written);
                break;
            }
            case WriteMode::DryRun:
                EXPECT_TRUE(outcome.outputs.empty());
                EXPECT_EQ(outcome.wouldWrite, names);
                ExpectFolder(expected.files);
                break;
            }
            ExpectMessages(c, expected.stepsCompleted > 0 || (c.maxTimeInterval > 0 && c.backtrackRecords > 0),
                           expected.ownMessages);
            if (expected.stepsCompleted >= 1) { EXPECT_EQ(test::CountOf(outcome, StepKind::Duplicates), expected.duplicatesFound); }
            if (expected.stepsCompleted >= 2) { EXPECT_EQ(test::CountOf(outcome, StepKind::Fields), expected.fieldsCorrected); }
            if (expected.stepsCompleted >= 3) { EXPECT_EQ(test::CountOf(outcome, StepKind::Order), expected.outOfOrderFound); }
            // A period is handed back only once smoothing got past its refusals.
            const orvandel::StepResult* smoothing = outcome.Find(StepKind::Smoothing);
            EXPECT_EQ(smoothing && smoothing->framePeriod.has_value(), expected.periodSet);
            if (expected.periodSet && smoothing && smoothing->framePeriod)
                SameFramePeriod(*smoothing->framePeriod, expected.framePeriod);
            if (HasFailure()) return;
        }
    });
}

} // namespace
} // namespace orvandel::properties

// orvandel-cli info and sample, run as a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "cli/CliRunner.h"
#include "platform/Sha256.h"
#include "support/Fixture.h"

namespace orvandel::test {
namespace {

using nlohmann::json;

// One row of the Info suite. The JSON printed by info --json depends on the temporary path, so the
// test adds "file" itself from the path it wrote.
struct InfoCase {
    const char* name;
    RecordFileSpec fileSpec;
    const char* fileName;
    json expected;  // every key but "file"
};

// Header on and the video file type are the defaults, so each row only states what differs. For
// example, FileSpec({5, 5, 9}, false, FileTypeQev) gives an event file without a header.
RecordFileSpec FileSpec(std::vector<int64_t> timestamps, bool withHeader = true, int32_t fileType = FileTypeQvt) {
    RecordFileSpec fileSpec;
    fileSpec.timestamps = std::move(timestamps);
    fileSpec.withHeader = withHeader;
    fileSpec.fileType = fileType;
    return fileSpec;
}

// Median and mean worked through for the first row: the intervals are 200, -50, 0 and 600000.
// Sorted, they are -50, 0, 200, 600000, and the lower middle is 0. The mean is 600150 / 4 =
// 150037.5. In the event row, 5, 5, 9 gives intervals 0 and 4, so the lower middle is 0 and the
// mean is 2.0. In the wrapping row, INT64_MIN - INT64_MAX wraps to 1. One record has no interval,
// so "intervals" is null.
const InfoCase infoCases[] = {
    // Intervals 200, -50, 0, 600000: the lower middle of an even count.
    {"EvenCountOfIntervals", FileSpec({1000, 1200, 1150, 1150, 601150}), "a.qvt",
     {{"fileType", 7}, {"hasHeader", true}, {"records", 5}, {"firstTimestamp", 1000}, {"lastTimestamp", 601150},
      {"intervals",
       {{"min", -50}, {"median", 0}, {"mean", 150037.5}, {"max", 600000}, {"negative", 1}, {"zero", 1}, {"long", 1}}}}},
    // Intervals 10, 30, 10 and one of exactly 500 ms.
    {"OddCountWithoutHeader", FileSpec({0, 10, 40, 50, 500050}, false), "b.qvt",
     {{"fileType", 7}, {"hasHeader", false}, {"records", 5}, {"firstTimestamp", 0}, {"lastTimestamp", 500050},
      {"intervals",
       {{"min", 10}, {"median", 10}, {"mean", 125012.5}, {"max", 500000}, {"negative", 0}, {"zero", 0}, {"long", 1}}}}},
    // A difference that wraps around 64 bits is read as signed.
    {"WrappingInterval", FileSpec({INT64_MAX, INT64_MIN}), "c.qvt",
     {{"fileType", 7}, {"hasHeader", true}, {"records", 2}, {"firstTimestamp", INT64_MAX},
      {"lastTimestamp", INT64_MIN},
      {"intervals", {{"min", 1}, {"median", 1}, {"mean", 1.0}, {"max", 1}, {"negative", 0}, {"zero", 0}, {"long", 0}}}}},
    {"SingleRecord", FileSpec({77}), "d.qvt",
     {{"fileType", 7}, {"hasHeader", true}, {"records", 1}, {"firstTimestamp", 77}, {"lastTimestamp", 77},
      {"intervals", nullptr}}},
    {"EventFile", FileSpec({5, 5, 9}, false, FileTypeQev), "e.qev",
     {{"fileType", 6}, {"hasHeader", false}, {"records", 3}, {"firstTimestamp", 5}, {"lastTimestamp", 9},
      {"intervals", {{"min", 0}, {"median", 0}, {"mean", 2.0}, {"max", 4}, {"negative", 0}, {"zero", 1}, {"long", 0}}}}},
};

// GoogleTest calls this to print a failing parameter, so a failure shows the row's name instead of
// the struct's raw bytes.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class Info : public ::testing::TestWithParam<InfoCase> {};

// Each row gets a fresh TempDir. The run must exit 0, print nothing on stderr and give exactly one
// JSON line.
TEST_P(Info, ReportsTheFileAsJson) {
    const InfoCase& c = GetParam();
    TempDir dir;
    std::string path = WriteRecordFile(dir.File(c.fileName), c.fileSpec);
    CliRun run = RunCli({"info", "--json", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 1u);
    // GetParam gives a const reference into the static table, so the path is added to a copy.
    json expected = c.expected;
    expected["file"] = path;
    EXPECT_EQ(lines[0], expected) << lines[0].dump();
}

// Each instance is named after its row, as in Files/Info.ReportsTheFileAsJson/EventFile. Row names
// must stay valid identifiers and stay unique.
INSTANTIATE_TEST_SUITE_P(Files, Info, ::testing::ValuesIn(infoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One call gets a missing file, a good file and a file that is not a recording. Each bad file gets
// its own message and the status becomes 1, yet the good file's JSON line still appears. The
// plain-text run below then checks the labelled fields. Timestamps 100, 200 and 300 give two
// intervals of 100, so min and median are both 100.
TEST(InfoFiles, AFileThatCannotBeOpenedFailsAndTheOthersAreShown) {
    TempDir dir;
    std::string good = WriteVideoFile(dir.File("good.qvt"), {100, 200, 300});
    std::string missing = dir.File("missing.qvt");
    std::string unknown = dir.File("notes.txt");
    WriteFileBytes(unknown, {'h', 'i'});

    CliRun run = RunCli({"info", "--json", missing, good, unknown});
    EXPECT_EQ(run.exitCode, 1);
    // Searched with find, so other stderr lines and their order do not matter.
    EXPECT_NE(run.err.find(missing + ": Error opening file (No such file or directory)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Are you sure this is a vestimark file?"), std::string::npos) << run.err;
    std::vector<json> lines = run.JsonLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"], good);

    CliRun text = RunCli({"info", good});
    ASSERT_EQ(text.exitCode, 0);
    for (const char* part : {"good.qvt", "7 (video tracker)", "header block:    yes", "records:         3",
                             "first timestamp: 100", "last timestamp:  300", "min 100, median 100"})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

// info --check exits as diff does: 0 when every file is clean, 1 when any
// needs a correction, 2 when any cannot be read, whatever comes with it.
TEST(InfoFiles, CheckExitStatusSaysWhetherAnyFileNeedsACorrection) {
    TempDir dir;
    const std::string clean = WriteVideoFile(dir.File("clean.qvt"), {100000, 133333, 166666, 200000});
    // The middle two timestamps are swapped, so --check must report that this file needs a
    // correction.
    const std::string unordered = WriteVideoFile(dir.File("order.qvt"), {100000, 166666, 133333, 200000});
    const std::string missing = dir.File("missing.qvt");
    struct Case {
        std::vector<std::string> files;
        int status;
    };
    // The third case puts the unreadable file between the two others. Status 2 must win over 1
    // wherever the missing file falls in the list.
    for (const Case& c : {Case{{clean}, 0}, Case{{clean, unordered}, 1}, Case{{unordered, missing, clean}, 2}}) {
        std::vector<std::string> arguments{"info", "--check"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
    }
}

// Results that cannot be written to stdout are a failure, not a success.
TEST(InfoFiles, StdoutThatCannotBeWrittenFails) {
    TempDir dir;
    std::string good = WriteVideoFile(dir.File("good.qvt"), {100, 200, 300});
    // Both output forms are tried, because text and JSON each write stdout in their own way.
    for (bool json : {false, true}) {
        std::vector<std::string> arguments{"info", good};
        if (json) arguments.insert(arguments.begin() + 1, "--json");
        // Every write to /dev/full fails, so the run must exit 1 and name stdout on stderr.
        CliRun run = RunCli(arguments, {}, "/dev/full");
        EXPECT_EQ(run.exitCode, 1) << json;
        EXPECT_NE(run.err.find("stdout"), std::string::npos) << run.err;
    }
}

// What sample says it wrote: records, duplicates, swapped fields, out of order.
struct SampleCounts {
    // -1 marks a count that sscanf did not fill. A line that does not match the format therefore
    // never equals a real count, which is 0 or more.
    int records = -1, duplicates = -1, swappedFields = -1, outOfOrder = -1;
};

SampleCounts ParseSampleLine(const std::string& line) {
    SampleCounts counts;
    // Parsing starts at the first ": " so that the output path in front of it cannot shift the
    // fields. sscanf stops at the first mismatch, and the fields after it keep -1.
    size_t at = line.find(": ");
    if (at == std::string::npos) return counts;
    std::sscanf(line.c_str() + at, ": %d records, %d duplicates, %d swapped fields, %d out of order", &counts.records,
                &counts.duplicates, &counts.swappedFields, &counts.outOfOrder);
    return counts;
}

struct SampleCase {
    const char* name;
    std::vector<std::string> options;
    // Both the count sample must report and the count that the file size is checked against.
    int records;
    bool withHeader;
    // The SHA-256 of the file, and of the faults written beside it as
    // --faults f.csv s.qvt: the same options give these bytes in every
    // version.
    const char* digest;
    const char* faultsDigest;
};

// The third row passes 18446744073709551615, the largest unsigned 64-bit value, as its seed.
const SampleCase sampleCases[] = {
    {"Defaults", {}, 10000, true, "9d9cdcb9a5b008389228d033529e78b3263f7c5f0c3a1eca758f18f25e039c69",
     "4ba8f6312bda87d2777bd94be82fde0ba119659b6a7792dbbc734cb3ce37f9c2"},
    {"ManyFaults",
     {"--records", "4000", "--seed", "7", "--duplicates", "0.05", "--swapped-fields", "0.04", "--out-of-order",
      "0.03", "--jitter", "2000"},
     4000, true, "01b58b22a94406109869bebbb97d2a166ac51f1ead3985d301d5534950b0a1d6",
     "594657dfe60a3c9ec6aec7f65f54cbe924667130c86a25dceaf93cfed0f15a07"},
    {"NoHeaderOtherPeriod", {"--records", "2500", "--seed", "18446744073709551615", "--frame-period", "40000",
                             "--no-header"},
     2500, false, "7e53793b4dd8eb7e49ea8aca69df4130619efd175640edbe7ad6159b00d9417c",
     "54fc0bc72982b41874d7827944bd84c02b2f73b7b3af999dc93d902490f1d88c"},
};

// Reads the whole file into memory, and the result is compared as text with the table's digests.
std::string Digest(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.Finish();
}

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class Sample : public ::testing::TestWithParam<SampleCase> {
protected:
    // Runs sample with the row's options, followed by the given output path.
    CliRun Write(const std::string& path) const {
        std::vector<std::string> arguments{"sample"};
        arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
        arguments.push_back(path);
        return RunCli(arguments);
    }
    // A member, so each test gets its own empty folder.
    TempDir dir;
};

TEST_P(Sample, SameOptionsGiveTheSameBytes) {
    CliRun first = Write(dir.File("a.qvt"));
    CliRun second = Write(dir.File("b.qvt"));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(ReadWholeFile(dir.File("a.qvt")) == ReadWholeFile(dir.File("b.qvt")));

    // Another seed gives another recording.
    std::vector<std::string> arguments{"sample", "--seed", "12345"};
    // Copies the row's options except any --seed and its value, which the extra ++i skips. This
    // leaves 12345 as the only seed, and for Defaults nothing is dropped.
    for (size_t i = 0; i < GetParam().options.size(); ++i) {
        if (GetParam().options[i] == "--seed") ++i;
        else arguments.push_back(GetParam().options[i]);
    }
    arguments.push_back(dir.File("c.qvt"));
    ASSERT_EQ(RunCli(arguments).exitCode, 0);
    // If the seed were ignored, c.qvt would equal a.qvt and this would fail.
    EXPECT_FALSE(ReadWholeFile(dir.File("a.qvt")) == ReadWholeFile(dir.File("c.qvt")));
}

TEST_P(Sample, GivesTheBytesItAlwaysGave) {
    std::vector<std::string> arguments{"sample"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    // The relative names resolve inside dir, which RunCli gets as the working folder. The names
    // are fixed because the digests depend on them: the faults rows start with the sample's file
    // name.
    arguments.insert(arguments.end(), {"--faults", "f.csv", "s.qvt"});
    CliRun run = RunCli(arguments, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Any change to the generator, its random sequence or the file layout changes these digests.
    EXPECT_EQ(Digest(dir.File("s.qvt")), GetParam().digest);
    EXPECT_EQ(Digest(dir.File("f.csv")), GetParam().faultsDigest);
}

TEST_P(Sample, IsAVideoTrackerFileWithTrackerLikeRecords) {
    const SampleCase& c = GetParam();
    std::string path = dir.File("s.qvt");
    CliRun run = Write(path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ParseSampleLine(run.out).records, c.records) << run.out;

    std::string file = ReadWholeFile(path);
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    // Records begin right after the fixed-size header, or at byte 0 without one.
    size_t start = c.withHeader ? HeaderSize : 0;
    // The file must be exactly the header plus whole records. For Defaults that is HeaderSize +
    // 10000 * VideoRecordSize.
    ASSERT_EQ(bytes.size(), start + static_cast<size_t>(c.records) * VideoRecordSize);
    // Without a header these 20 bytes are the start of the first record, and they must not look
    // like the signature line.
    std::string head(bytes.begin(), bytes.begin() + 20);
    EXPECT_EQ(head == "######## Vestimark\r\n", c.withHeader);
    if (c.withHeader) {
        // Keyword lines, each ended by CR LF, then zero bytes.
        std::string text(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), HeaderSize));
        EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 4);
        // at - 1 is in range, because the signature line ends in CR LF, which puts the first LF at
        // index 19.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            EXPECT_EQ(text[at - 1], '\r') << at;
        // Ending in LF means the padding starts after a whole line, not partway through one.
        EXPECT_EQ(text.back(), '\n');
    }
    // Every record carries data besides its timestamp.
    for (size_t at = start; at < bytes.size(); at += VideoRecordSize) {
        // Bytes after the first 14 of each record must not all be zero.
        const uint8_t* payload = bytes.data() + at + 14;
        bool allZero = std::all_of(payload, payload + VideoRecordSize - 14, [](uint8_t b) { return b == 0; });
        ASSERT_FALSE(allZero) << "record at byte " << at;
    }
}

// Each fault is of the kind its correction repairs: the chain finds exactly
// the faults that sample reports.
TEST_P(Sample, TheCorrectionsFindTheFaultsWritten) {
    std::string path = dir.File("s.qvt");
    CliRun run = Write(path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    SampleCounts counts = ParseSampleLine(run.out);
    // All three rows, Defaults included, must produce each kind of fault, so each correction is
    // exercised.
    EXPECT_GT(counts.duplicates, 0);
    EXPECT_GT(counts.swappedFields, 0);
    EXPECT_GT(counts.outOfOrder, 0);

    CliRun all = RunCli({"process", "--json", "--quiet", "--remove-duplicates", "--fields", "--order", "--smooth", path});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // at(0) throws if no JSON line came out, where [0] would read past the end.
    json line = all.JsonLines().at(0);
    EXPECT_EQ(line["duplicatesFound"], counts.duplicates);
    EXPECT_EQ(line["fieldsCorrected"], counts.swappedFields);
    EXPECT_EQ(line["outOfOrderFound"], counts.outOfOrder);

    // Without the fields correction, every late field is out of order too.
    CliRun orderOnly = RunCli({"process", "--json", "--order", path});
    ASSERT_EQ(orderOnly.exitCode, 0) << orderOnly.err;
    // Worked through: if sample reports 12 out of order and 8 swapped fields, --order alone must
    // find 20.
    EXPECT_EQ(orderOnly.JsonLines().at(0)["outOfOrderFound"], counts.outOfOrder + counts.swappedFields);
}

INSTANTIATE_TEST_SUITE_P(Options, Sample, ::testing::ValuesIn(sampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines of a CSV file ended by CR LF, without their ends.
std::vector<std::string> CsvLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A line without a CR, or an empty line, is reported but still kept, so the row count
        // stays right. getline also returns a last line that has no LF.
        EXPECT_FALSE(line.empty() || line.back() != '\r') << line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The true times: one row per record in file order; a frame's and a field's
// own time lie within the jitter of their timestamps, a duplicate has the
// time of the record it repeats; asking for them changes no byte of the
// sample. From a clock that drops frames, drifts and pauses too.
TEST(SampleFile, TruthHasARowPerRecordWithItsTrueTime) {
    TempDir dir;
    struct Call {
        std::vector<std::string> options;
        int records;
        int64_t jitter;
    };
    // jitter is the largest allowed difference between a stored timestamp and its true time. The
    // second call also turns on drops, bursts, drift and pauses, and leaves out the header.
    const Call calls[] = {
        {{}, 10000, 250},
        {{"--records", "3000", "--seed", "5", "--duplicates", "0.03", "--dropped", "0.01", "--bursts", "0.002",
          "--drift-ppm", "80", "--pauses", "2", "--jitter", "1000", "--no-header"},
         3000, 1000},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.records);
        std::vector<std::string> plain{"sample"};
        plain.insert(plain.end(), call.options.begin(), call.options.end());
        // Both commands share the options. Only the keyed one asks for the faults and truth files,
        // so the byte comparison below shows that asking for them changes nothing in the sample.
        std::vector<std::string> keyed = plain;
        plain.push_back("plain.qvt");
        keyed.insert(keyed.end(), {"--faults", "f.csv", "--truth", "t.csv", "s.qvt"});
        CliRun keyedRun = RunCli(keyed, dir.Path());
        ASSERT_EQ(keyedRun.exitCode, 0) << keyedRun.err;
        ASSERT_EQ(RunCli(plain, dir.Path()).exitCode, 0);
        EXPECT_TRUE(ReadWholeFile(dir.File("s.qvt")) == ReadWholeFile(dir.File("plain.qvt")));

        const std::vector<std::string> rows = CsvLines(ReadWholeFile(dir.File("t.csv")));
        // One header row plus one row per record.
        ASSERT_EQ(rows.size(), static_cast<size_t>(call.records) + 1);
        EXPECT_EQ(rows[0], "record,trueTimestamp");
        std::vector<int64_t> truth;
        for (size_t i = 1; i < rows.size(); ++i) {
            long long record = -1, time = -1;
            ASSERT_EQ(std::sscanf(rows[i].c_str(), "%lld,%lld", &record, &time), 2) << rows[i];
            // The record column must count 0, 1, 2 and so on, so rows are in file order with none
            // missing.
            ASSERT_EQ(record, static_cast<long long>(i - 1));
            truth.push_back(time);
        }
        // Duplicates: record -> the record it repeats.
        std::map<size_t, size_t> repeats;
        for (const std::string& row : CsvLines(ReadWholeFile(dir.File("f.csv")))) {
            unsigned long record = 0, related = 0;
            // Reads a duplicate's record and the record it repeats, skipping the number between
            // them with %*d. Rows of other kinds and the header row do not match, return less than
            // 2 and are skipped.
            if (std::sscanf(row.c_str(), "s.qvt,duplicates,%lu,,%*d,,%lu", &record, &related) == 2)
                repeats[record] = related;
        }
        const bool withHeader =
            std::find(call.options.begin(), call.options.end(), "--no-header") == call.options.end();
        const std::vector<int64_t> timestamps = VideoTimestampsOf(dir.File("s.qvt"), withHeader);
        ASSERT_EQ(timestamps.size(), truth.size());
        for (size_t i = 0; i < truth.size(); ++i) {
            // For example, with a jitter of 250 and a stored timestamp of 100250, a true time from
            // 100000 to 100500 passes.
            if (auto it = repeats.find(i); it != repeats.end())
                EXPECT_EQ(truth[i], truth[it->second]) << "duplicate " << i;
            else
                EXPECT_LE(std::abs(timestamps[i] - truth[i]), call.jitter) << "record " << i;
        }
        // Without this, a faults format that matched no rows would quietly skip every duplicate
        // check.
        EXPECT_FALSE(repeats.empty());
    }
}

// The key is made first: when it cannot be, no sample is written.
TEST(SampleFile, TruthThatCannotBeWrittenWritesNothing) {
    TempDir dir;
    // The truth file's folder does not exist, so the key cannot be created.
    CliRun run = RunCli({"sample", "--records", "10", "--truth", "no-such-folder/t.csv", "s.qvt"}, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("no-such-folder/t.csv"), std::string::npos) << run.err;
    // An empty folder means neither s.qvt nor any partial file was left behind.
    EXPECT_TRUE(dir.List().empty());
}

TEST(SampleFile, AnOutputThatCannotBeWrittenFailsWithOneLine) {
    TempDir dir;
    // An absolute path whose folder does not exist. The empty stdout checked below shows that no
    // summary line is printed when the write fails.
    CliRun run = RunCli({"sample", "--records", "10", dir.File("no-such-folder/s.qvt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("no-such-folder/s.qvt"), std::string::npos);
}

} // namespace
} // namespace orvandel::test

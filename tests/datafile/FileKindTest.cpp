// File kind and header recognition: the magic line, the kind by extension,
// old-style dat files by size and by probe, and header values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/FileKind.h"
#include "platform/File.h"
#include "support/Fixture.h"

namespace orvandel {
namespace {

using test::TempDir;

struct MagicCase {
    const char* name;
    std::string bytes;
    bool expected;
};

// The rows show that the match is byte-exact and case-sensitive over eighteen bytes. Bytes after
// them are ignored, while a shorter input, a missing number sign, a leading blank or a tab in
// place of the space is rejected.
TEST(HeaderMagic, ComparesTheFirstEighteenBytesExactly) {
    const MagicCase cases[] = {
        {"exact", "######## Vestimark", true},
        {"with the rest of the line", "######## Vestimark File\r\n", true},
        {"seventeen bytes", "######## Vestimar", false},
        {"letter case differs", "######## vestimark", false},
        {"seven number signs", "####### Vestimark ", false},
        {"leading space", " ######## Vestimark", false},
        {"tab instead of space", "########\tVestimark", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // The string's own size is passed, so the short rows show that fewer than eighteen bytes
        // never match, whatever they begin with.
        EXPECT_EQ(IsHeaderMagic(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.expected)
            << c.name;
    }
}

// HasHeaderMagic reads from an open file. Each pass writes one file with a header block and one
// without, then checks that the read position is back at zero, so a caller can go on reading from
// the start without seeking.
TEST(HeaderMagic, FileIsLeftAtPositionZero) {
    TempDir dir;
    for (bool withHeader : {true, false}) {
        test::RecordFileSpec fileSpec;
        fileSpec.withHeader = withHeader;
        fileSpec.timestamps = {1, 2};
        std::string path = test::WriteRecordFile(dir.File("a.qvt"), fileSpec);
        File file;
        ASSERT_EQ(file.Open(path, File::Mode::Read), 0);
        EXPECT_EQ(HasHeaderMagic(file), withHeader);
        // A seek of zero bytes from the current position returns that position, which must be 0
        // whether or not the magic matched.
        EXPECT_EQ(file.Seek(0, File::SeekFrom::Current), 0u);
    }
}

// FileTypeFromName returns 0 for dat, a code for each known extension and -1 otherwise. It looks
// only at the last three characters after lower-casing and needs no dot ("qvt", "trackqvt"). So a
// trailing ".bak", a trailing blank, an extension on a folder or a name under three characters
// gives -1.
TEST(FileKind, ByTheLastThreeCharactersOfTheLowerCasedName) {
    const struct {
        const char* name;
        int32_t expected;
    } cases[] = {
        {"/data/a.qtt", FileTypeQtt},   {"/data/a.qst", FileTypeQst},     {"/data/a.qse", FileTypeQse},
        {"/data/a.qts", FileTypeQts},   {"/data/a.qcs", FileTypeQcs},     {"/data/a.qev", FileTypeQev},
        {"/data/a.qvt", FileTypeQvt},   {"/data/track.QVT", FileTypeQvt}, {"/data/Track.QeV", FileTypeQev},
        {"/data/a.dat", 0},             {"/data/A.DAT", 0},               {"qvt", FileTypeQvt},
        {"trackqvt", FileTypeQvt},      {"/data/track.qvt.bak", -1},      {"/data/a.vt", -1},
        {"vt", -1},                     {"", -1},                         {"/data/a.txt", -1},
        {"/data.qvt/track", -1},        {"/data/track.qvt ", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(FileTypeFromName(c.name), c.expected) << c.name;
}

// A kind comes back only when exactly one record size divides the size. Worked: 3 * 1828 = 5484 is
// not a multiple of 8, so only the video size fits, but 2 * 1828 = 3656 is also 8 * 457 and gives
// 0. Zero, 7 and 1829 fit no size and give 0 too.
TEST(FileKind, BySizeOnlyWhenExactlyOneRecordSizeDivides) {
    const struct {
        uint64_t size;
        int32_t expected;
    } cases[] = {
        {3 * 1828, FileTypeQvt}, {1828, FileTypeQvt}, {1044, FileTypeQcs}, {56, FileTypeQts},
        {128, FileTypeQts},      {2 * 1828, 0},       {5 * 304, 0},        {100 * 304, 0},
        {184, 0},                {112, 0},            {176, 0},            {0, 0},
        {7, 0},                  {1829, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FileTypeFromSize(c.size), c.expected) << c.size;
}

// 8-byte records holding the given timestamps.
std::vector<uint8_t> TimestampBytes(const std::vector<int64_t>& timestamps) {
    // Each timestamp gets its own 8-byte slot, written at offset 0 of that slot, so the buffer
    // reads as a file of timestamp-only records.
    std::vector<uint8_t> bytes(timestamps.size() * 8);
    for (size_t i = 0; i < timestamps.size(); ++i) WriteTimestamp(bytes.data() + 8 * i, 0, timestamps[i]);
    return bytes;
}

// Strictly rising values spaced 10 apart from `from`; for example, Rising(3) gives 1000, 1010,
// 1020.
std::vector<int64_t> Rising(size_t count, int64_t from = 1000) {
    std::vector<int64_t> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = from + static_cast<int64_t>(i) * 10;
    return values;
}

// The rows pin down CheckTimestampRun on 8-byte records. Six values pass and five fail, and only
// the first hundred values must rise strictly, so a repeat or fall at index 99 fails while one at
// index 100 or 120 passes. Values compare as signed, so -50 up to 7 counts as rising.
TEST(FileKind, TimestampRunFitsOnHundredRisingValuesOrAllOfAShortFile) {
    std::vector<int64_t> repeatLate = Rising(150);
    // Index 120 lies past the first hundred values, so this repeat falls outside the checked run.
    repeatLate[120] = repeatLate[119];
    std::vector<int64_t> repeatEarly = Rising(150);
    repeatEarly[50] = repeatEarly[49];
    std::vector<int64_t> fallsAtHundred = Rising(150);
    // Index 99 is the hundredth value, the last one inside the checked run.
    fallsAtHundred[99] = 0;
    std::vector<int64_t> fallsAfterHundred = Rising(150);
    fallsAfterHundred[100] = 0;
    std::vector<int64_t> signedRise = {-50, -40, -30, -1, 0, 7};
    const struct {
        const char* name;
        std::vector<int64_t> timestamps;
        bool expected;
    } cases[] = {
        {"six rising values", Rising(6), true},
        {"five rising values", Rising(5), false},
        {"one value", Rising(1), false},
        {"no value", {}, false},
        {"repeat after the hundredth value", repeatLate, true},
        {"repeat within the first hundred", repeatEarly, false},
        {"fall at the hundredth value", fallsAtHundred, false},
        {"fall at the hundred-and-first value", fallsAfterHundred, true},
        {"rises compared as signed numbers", signedRise, true},
        {"falling", {5, 4, 3, 2, 1, 0, -1}, false},
    };
    // Record size 8 with the timestamp at offset 0 matches the layout that TimestampBytes writes.
    for (const auto& c : cases) EXPECT_EQ(CheckTimestampRun(TimestampBytes(c.timestamps), 8, 0, 0), c.expected) << c.name;
}

// One detection row holds the name the file is written under, its bytes, the status DetectFileType
// must return and, on success only, the kind.
struct DetectCase {
    const char* name;
    const char* fileName;
    std::vector<uint8_t> bytes;
    int32_t status;
    int32_t type;
};

// Builds, in memory, a file of `count` records of the given kind with rising timestamps, with or
// without the header block in front.
std::vector<uint8_t> Records(int32_t type, size_t count, bool withHeader) {
    test::RecordFileSpec fileSpec;
    fileSpec.fileType = type;
    fileSpec.withHeader = withHeader;
    fileSpec.timestamps = Rising(count);
    return test::BuildRecordFile(fileSpec);
}

// DetectFileType takes the kind from a known extension without reading the file and refuses
// unknown extensions with ErrFailed. For dat names in either case, it tries the size first and
// falls back to a timestamp probe when more than one record size divides the size.
TEST(FileKind, DetectsByNameThenBySizeThenByProbe) {
    // 190 equal timestamps make 1520 bytes, a multiple of both 304 and 8, so size cannot decide,
    // and no rising run exists for the probe to find.
    std::vector<uint8_t> repeating = TimestampBytes(std::vector<int64_t>(190, 42));  // 1520 bytes = 5 x 304
    const DetectCase cases[] = {
        {"extension decides without reading", "a.qev", {}, 0, FileTypeQev},
        {"unknown extension", "a.bin", Records(FileTypeQvt, 3, true), ErrFailed, 0},
        {"dat, 3 video records, size alone", "a.dat", Records(FileTypeQvt, 3, false), 0, FileTypeQvt},
        {"dat, 128 bytes, size alone", "a.dat", std::vector<uint8_t>(128, 0), 0, FileTypeQts},
        {"dat, one qcs record after the header block", "a.DAT", Records(FileTypeQcs, 1, true), 0, FileTypeQcs},
        {"dat, 100 qtt records after the header block, probe row 1", "a.dat", Records(FileTypeQtt, 100, true), 0,
         FileTypeQtt},
        {"dat, 38 timestamps, probe falls through to the last row", "a.dat", TimestampBytes(Rising(38)), 0,
         FileTypeQts},
        {"dat, 10 video records with header block, probe", "a.dat", Records(FileTypeQvt, 10, true), 0,
         FileTypeQvt},
        {"dat, 20 event records, probe", "a.dat", Records(FileTypeQev, 20, false), 0, FileTypeQev},
        {"dat, repeating timestamps fit no layout", "a.dat", repeating, ErrFailed, 0},
        {"dat, empty", "a.dat", {}, ErrFailed, 0},
        {"dat, header block only", "a.dat", test::MakeHeader(""), ErrFailed, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.File(c.fileName);
        test::WriteFileBytes(path, c.bytes);
        File file;
        ASSERT_EQ(file.Open(path, File::Mode::Read), 0);
        // The kind is compared only when the expected status is 0.
        int32_t type = 0;
        EXPECT_EQ(DetectFileType(file, type), c.status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(type, c.type) << c.name;
        }
    }
}

struct IdentifyCase {
    const char* name;
    const char* fileName;
    std::vector<uint8_t> leading;  // the leading bytes given
    uint64_t size;                 // the file's size
    FileKind expected;
};

constexpr uint64_t SizeOfLeading = UINT64_MAX;  // the size is the leading bytes' count

// The kind from (name, size, leading bytes) alone, without a file: the rows
// of the detection above, and inputs that must come back unknown.
TEST(FileKind, IdentifiedFromNameSizeAndLeadingBytes) {
    // The same repeating bytes as in the detection test above.
    std::vector<uint8_t> repeating = TimestampBytes(std::vector<int64_t>(190, 42));
    // 500 video records after the header block (914000 bytes of data: 1828
    // and 8 divide it, so the probe decides), of which only the leading
    // bytes are given.
    std::vector<uint8_t> longFile = Records(FileTypeQvt, 500, true);
    // The full length is kept before the bytes are cut to KindProbeLength, so the size reports the
    // whole file while only the probe window is handed over.
    const uint64_t longSize = longFile.size();
    longFile.resize(KindProbeLength);
    // Keeps the magic line but only 1000 bytes in all, fewer than a header block.
    std::vector<uint8_t> shortHeader = test::MakeHeader("");
    shortHeader.resize(1000);
    // 20 event records by size; the bytes of only 3 of them are left.
    std::vector<uint8_t> cutEvents = Records(FileTypeQev, 20, false);
    const uint64_t eventsSize = cutEvents.size();
    // Only 3 * 184 = 552 bytes remain of the 20 * 184 = 3680 that the size claims. Since 3680 is
    // also a multiple of 8, only a probe could decide, and the bytes for it are missing.
    cutEvents.resize(3 * 184);
    const IdentifyCase cases[] = {
        {"extension, no bytes needed", "a.qvt", {}, 0, FileKind::Qvt},
        {"extension in upper case, with a folder", "/data/T.QEV", {}, 0, FileKind::Qev},
        {"name without a dot", "trackqts", {}, 0, FileKind::Qts},
        {"dat, 3 video records, size alone", "a.dat", Records(FileTypeQvt, 3, false), SizeOfLeading, FileKind::Qvt},
        {"dat, size alone decides before any byte", "a.dat", {}, 3 * 1828, FileKind::Qvt},
        {"dat, one qcs record after the header block", "a.DAT", Records(FileTypeQcs, 1, true), SizeOfLeading,
         FileKind::Qcs},
        {"dat, 100 qtt records after the header block, probe", "a.dat", Records(FileTypeQtt, 100, true),
         SizeOfLeading, FileKind::Qtt},
        {"dat, 38 timestamps, probe falls through to the last row", "a.dat", TimestampBytes(Rising(38)),
         SizeOfLeading, FileKind::Qts},
        {"dat, probe within the leading bytes of a longer file", "a.dat", longFile, longSize, FileKind::Qvt},
        {"unknown extension", "a.bin", Records(FileTypeQvt, 3, true), SizeOfLeading, FileKind::Unknown},
        {"name ending in a blank", "a.qvt ", {}, 0, FileKind::Unknown},
        {"extension of the folder only", "/data.qvt/track", {}, 0, FileKind::Unknown},
        {"dat, empty", "a.dat", {}, 0, FileKind::Unknown},
        {"dat, header block only", "a.dat", test::MakeHeader(""), SizeOfLeading, FileKind::Unknown},
        // The data size wraps around (2^64 - 15384, a multiple of 8 alone):
        // the record buffer refuses the file when its header block comes up
        // short.
        {"dat, magic line but shorter than the header block", "a.dat", shortHeader, SizeOfLeading, FileKind::Qts},
        {"dat, repeating timestamps fit no layout", "a.dat", repeating, SizeOfLeading, FileKind::Unknown},
        {"dat, fewer bytes left than the size says", "a.dat", cutEvents, eventsSize, FileKind::Unknown},
        {"dat, size needs a probe and no bytes are given", "a.dat", {}, 2 * 1828, FileKind::Unknown},
    };
    for (const IdentifyCase& c : cases) {
        // The sentinel stands for the given bytes' own count, so those rows describe a whole file
        // handed over in full.
        const uint64_t size = c.size == SizeOfLeading ? c.leading.size() : c.size;
        EXPECT_EQ(IdentifyFileKind(c.fileName, size, c.leading), c.expected) << c.name;
    }
    // Only dat names ask for leading bytes, KindProbeLength of them. Known and unknown extensions
    // ask for none, since the name alone decides or refuses.
    EXPECT_EQ(LeadingBytesFor("/data/a.dat"), KindProbeLength);
    EXPECT_EQ(LeadingBytesFor("/data/a.qvt"), 0u);
    EXPECT_EQ(LeadingBytesFor("/data/a.bin"), 0u);
}

// One lookup row holds the text placed after the magic line, the keyword searched for, the
// expected status and, on success, the value.
struct HeaderValueCase {
    const char* name;
    std::string text;  // after the magic line
    std::string keyword;
    int32_t status;
    std::string value;
};

// FindHeaderValue takes the first place the keyword occurs, even inside a longer word, and returns
// what follows it up to CR LF, a NUL or the end of the text, with blanks and tabs dropped. A
// missing keyword gives ErrInvalidRequest.
TEST(HeaderValue, ReadsTheRestOfTheLineWithoutBlanks) {
    const HeaderValueCase cases[] = {
        {"words are joined", " File\r\n-Mode  Fast Track\r\n-Next 1\r\n", "-Mode", 0, "FastTrack"},
        {"digit groups are joined", "\r\n-Count 12 345\r\n", "-Count", 0, "12345"},
        {"tabs are removed", "\r\n-Tabbed\t a\tb \r\n", "-Tabbed", 0, "ab"},
        {"keyword missing", "\r\n-Mode Fast\r\n", "-Speed", ErrInvalidRequest, ""},
        {"empty value before CR LF", "\r\n-Empty\r\n-Next 5\r\n", "-Empty", 0, ""},
        {"blank value before CR LF", "\r\n-Blank   \r\n-Next 5\r\n", "-Blank", 0, ""},
        {"first occurrence wins, inside a longer word", "\r\n-KeyLong 1\r\n-Key 2\r\n", "-Key", 0, "Long1"},
        {"last line without CR LF runs to the end of the text", "\r\n-Last  7 8", "-Last", 0, "78"},
        {"a NUL ends the text", std::string("\r\n-Cut 1\0-Hidden 2\r\n", 20), "-Hidden", ErrInvalidRequest, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> header = test::MakeHeader(c.text);
        // The preset makes a success that leaves the string untouched show up in the comparison.
        std::string value = "unchanged";
        EXPECT_EQ(FindHeaderValue(header.data(), c.keyword, value), c.status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(value, c.value) << c.name;
        }
    }
}

TEST(HeaderValue, LastByteEndsTheTextAndTheBlockIsNotChanged) {
    // A block with no NUL at all: the keyword near its end, the value ending
    // at the last byte, which counts as the end of the text.
    std::vector<uint8_t> header(HeaderSize, 'x');
    // The rest of the block stays 'x' with no NUL, so only the block's length bounds the search.
    std::memcpy(header.data(), HeaderMagic, MagicLength);
    std::memcpy(header.data() + HeaderSize - 6, "-KeyAB", 6);
    const std::vector<uint8_t> before = header;
    std::string value;
    // The last byte B counts as the end of the text, so only A is returned.
    EXPECT_EQ(FindHeaderValue(header.data(), "-Key", value), 0);
    EXPECT_EQ(value, "A");
    // The search must not write a terminator or anything else into the caller's block.
    EXPECT_EQ(header, before);
    // Only in the last byte: not found.
    EXPECT_EQ(FindHeaderValue(header.data(), "AB", value), ErrInvalidRequest);
    // Keyword ending right before the last byte: the value is empty.
    EXPECT_EQ(FindHeaderValue(header.data(), "-KeyA", value), 0);
    EXPECT_EQ(value, "");
    EXPECT_EQ(header, before);
}

TEST(RecordFormats, TimestampAccessIsUnalignedAndTouchesOnlyItsEightBytes) {
    // One byte more than a record, so the record can start at offset 1 and its timestamp field
    // sits at an odd address.
    std::vector<uint8_t> record(VideoRecordSize + 1);
    test::FillRecord(record.data() + 1, VideoRecordSize, RecordTimestampOffset, 3);
    const std::vector<uint8_t> before = record;
    // Every byte of the value differs, so the checks below can tell where each byte landed. The
    // high bit is set, so the value is negative as an int64.
    const int64_t timestamp = static_cast<int64_t>(0x8877665544332211ull);
    WriteTimestamp(record.data() + 1, RecordTimestampOffset, timestamp);  // odd address
    // Every byte outside the eight-byte field, including byte 0 in front of the record, must be
    // unchanged.
    for (size_t i = 0; i < record.size(); ++i) {
        bool inField = i >= 1 + RecordTimestampOffset && i < 1 + RecordTimestampOffset + 8;
        if (!inField) {
            EXPECT_EQ(record[i], before[i]) << i;
        }
    }
    EXPECT_EQ(record[1 + RecordTimestampOffset], 0x11);  // little-endian
    EXPECT_EQ(record[1 + RecordTimestampOffset + 7], 0x88);
    VideoRecord aligned;
    // A copy in a VideoRecord's own storage must read back the same value as the odd address does.
    std::memcpy(aligned.bytes, record.data() + 1, VideoRecordSize);
    EXPECT_EQ(ReadTimestamp(record.data() + 1, RecordTimestampOffset), timestamp);
    EXPECT_EQ(ReadTimestamp(aligned.bytes, RecordTimestampOffset), timestamp);
}

} // namespace
} // namespace orvandel

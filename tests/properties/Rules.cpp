/*
 * Works out, without the correction code, the files each correction must write for a recording,
 * byte for byte. Each rule walks the input records, calls Emit for every record it writes, with
 * the new timestamp and the input index, and lists its output files in the order written.
 * RecordBytes, FileBytes and EventFileBytes turn records and timestamps into bytes. ChainRule runs
 * the four rules in turn, each step's video feeding the next, and stops at the first refused step.
 */
#include "properties/Rules.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "datafile/Formats.h"
#include "support/Fixture.h"

namespace orvandel::properties {

namespace {

// Timestamp arithmetic wraps around in 64 bits.
uint64_t U(int64_t value) { return static_cast<uint64_t>(value); }
int64_t S(uint64_t value) { return static_cast<int64_t>(value); }
// Going through uint64_t keeps overflow defined: WrappingAdd(INT64_MAX, 1) gives INT64_MIN.
int64_t WrappingAdd(int64_t a, int64_t b) { return S(U(a) + U(b)); }
int64_t WrappingSub(int64_t a, int64_t b) { return S(U(a) - U(b)); }

// This is 2^63, exact in a double; the upper bound is strict because 2^63 itself does not fit in
// int64_t, while -2^63 does.
constexpr double TwoTo63 = 9223372036854775808.0;
// A double whose truncation toward zero is a signed 64-bit integer.
bool TruncationFits(double value) { return value >= -TwoTo63 && value < TwoTo63; }

// Each prefix is followed by a decimal number to make an event's text.
constexpr char DuplicatePrefix[] = "Duplicate Event for time ";
constexpr char OriginalPrefix[] = "Original Timestamp that was modified Event for time ";
constexpr char ModifiedPrefix[] = "Modified Timestamp Event for time ";

// The output recording: same header and header presence, no trailing piece.
Recording SameKind(const Recording& input) {
    // trailingBytes stays 0 and records start empty; the rule fills them through Emit.
    Recording out;
    out.withHeader = input.withHeader;
    out.headerText = input.headerText;
    return out;
}

// Copies the input record at `index` (which must be in range) with the new timestamp, and notes
// `index` in origin, so origin runs parallel to the output records.
void Emit(StepResult& result, const Recording& input, int32_t index, int64_t timestamp) {
    Record record = input.records[static_cast<size_t>(index)];
    record.timestamp = timestamp;
    result.video.records.push_back(record);
    result.origin.push_back(index);
}

// A refused result has status -1, no files and an empty video, so ChainRule stops on it.
StepResult Refused(bool opensInput, int32_t ownMessages) {
    StepResult result;
    result.status = -1;
    result.opensInput = opensInput;
    result.ownMessages = ownMessages;
    return result;
}

} // namespace

std::vector<uint8_t> RecordBytes(const Record& record) {
    std::vector<uint8_t> bytes(VideoRecordSize, 0);
    test::FillRecord(bytes.data(), VideoRecordSize, RecordTimestampOffset, record.content.pattern);
    // XOR with 0xA5 changes the byte whatever value the pattern gave it.
    if (record.content.changedByte >= 0) bytes[static_cast<size_t>(record.content.changedByte)] ^= 0xA5;
    WriteTimestamp(bytes.data(), RecordTimestampOffset, record.timestamp);
    return bytes;
}

std::vector<uint8_t> HeaderBytes(const Recording& recording) {
    return recording.withHeader ? test::MakeHeader(recording.headerText) : std::vector<uint8_t>();
}

std::vector<uint8_t> FileBytes(const Recording& recording) {
    std::vector<uint8_t> bytes = HeaderBytes(recording);
    bytes.reserve(bytes.size() + recording.records.size() * VideoRecordSize + recording.trailingBytes);
    for (const Record& record : recording.records) {
        std::vector<uint8_t> one = RecordBytes(record);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    // The trailing piece is filled with 0xEE bytes.
    bytes.insert(bytes.end(), static_cast<size_t>(recording.trailingBytes), uint8_t{0xEE});
    return bytes;
}

std::vector<uint8_t> EventFileBytes(const std::vector<int64_t>& timestamps, const std::vector<int64_t>& numbers,
                                    const std::string& prefix) {
    std::vector<uint8_t> bytes;
    // The buffer is cleared once, before the loop, so bytes after a shorter text's terminator keep
    // what an earlier, longer text left there.
    uint8_t record[EventRecordSize] = {};
    // `numbers` must have at least as many entries as `timestamps`.
    for (size_t k = 0; k < timestamps.size(); ++k) {
        WriteTimestamp(record, RecordTimestampOffset, timestamps[k]);
        std::string text = prefix + std::to_string(numbers[k]);
        std::memcpy(record + EventStringOffset, text.c_str(), text.size() + 1);
        bytes.insert(bytes.end(), record, record + EventRecordSize);
    }
    return bytes;
}

std::string OutputName(const std::string& inputName, const std::string& suffix) {
    // Drops the last four characters, the extension, before the suffix: "run.qvt" with
    // "_DupRem.qvt" gives "run_DupRem.qvt". A name under four characters gives the suffix alone.
    return (inputName.size() < 4 ? std::string() : inputName.substr(0, inputName.size() - 4)) + suffix;
}

// ------------------------------------------------------------ duplicate removal
//
// A record is examined when it follows its predecessor by less than the
// maximum interval (unsigned difference); it is a duplicate of the earliest
// record with equal content among the `backtrackRecords` records before it.
// Exactly the duplicates found are dropped.

StepResult DuplicateRule(const Recording& input, int32_t maxTimeInterval, int32_t backtrackRecords) {
    // Bad settings are refused before the input is opened; an empty input is refused only after it
    // has been opened.
    if (maxTimeInterval <= 0 || backtrackRecords <= 0) return Refused(false, 0);
    const auto& records = input.records;
    const int32_t n = static_cast<int32_t>(records.size());
    if (n == 0) return Refused(true, 0);

    StepResult result;
    result.video = SameKind(input);
    std::vector<bool> duplicate(static_cast<size_t>(n), false);
    std::vector<int64_t> duplicateTimestamps, matchedTimestamps;
    for (int32_t i = 1; i < n; ++i) {
        // The unsigned difference makes a step back in time huge, so it is never examined: with a
        // limit of 10000, 100 then 5100 gives 5000 and is examined, but 5100 then 100 wraps and is
        // skipped.
        uint64_t d = U(records[i].timestamp) - U(records[i - 1].timestamp);
        if (d >= static_cast<uint64_t>(maxTimeInterval)) continue;
        // The window is clipped at the first record. It may include records already marked as
        // duplicates.
        int64_t first = static_cast<int64_t>(i) - backtrackRecords;
        if (first < 0) first = 0;
        for (int64_t j = first; j < i; ++j) {
            if (records[j].content == records[i].content) {
                duplicate[i] = true;
                duplicateTimestamps.push_back(records[i].timestamp);
                matchedTimestamps.push_back(records[j].timestamp);
                // Stopping at the first match keeps the earliest equal record. Its timestamp
                // becomes the event's number, while the event itself is stamped with the
                // duplicate's time.
                break;
            }
        }
    }
    for (int32_t i = 0; i < n; ++i)
        if (!duplicate[i]) Emit(result, input, i, records[i].timestamp);
    result.count = static_cast<int32_t>(duplicateTimestamps.size());
    // The event file is written before the video file.
    result.files.push_back({"_DupEV.qev", EventFileBytes(duplicateTimestamps, matchedTimestamps, DuplicatePrefix)});
    result.files.push_back({"_DupRem.qvt", FileBytes(result.video)});
    return result;
}

// ------------------------------------------------------------ process fields correction
//
// Record j, 2 to 100 places after record i and exactly one frame period
// later, is written right behind record i, stamped one microsecond after
// it. The lowest i claims a record first, and the lowest j wins.

StepResult FieldsRule(const Recording& input, int64_t framePeriod) {
    const auto& records = input.records;
    const int32_t n = static_cast<int32_t>(records.size());
    if (n == 0) return Refused(true, 0);

    StepResult result;
    result.video = SameKind(input);
    // A record written behind an earlier one is marked so it is not written again, and cannot
    // claim a record of its own.
    std::vector<bool> moved(static_cast<size_t>(n), false);
    for (int32_t i = 0; i < n; ++i) {
        if (moved[i]) continue;
        Emit(result, input, i, records[i].timestamp);
        // The next record (i + 1) is never a candidate; the search goes up to i + 100.
        for (int32_t j = i + 2; j < n && j <= i + 100; ++j) {
            if (moved[j]) continue;
            // With a period of 16675, a record i at 1000 and a record j at 17675 match, so j is
            // written right after i, stamped 1001.
            if (WrappingSub(records[j].timestamp, records[i].timestamp) == framePeriod) {
                ++result.count;
                Emit(result, input, j, WrappingAdd(records[i].timestamp, 1));
                moved[j] = true;
                break;
            }
        }
    }
    result.files.push_back({"_PrcFields.qvt", FileBytes(result.video)});
    return result;
}

// ------------------------------------------------------------ record order correction
//
// A record earlier than the record written before it (signed difference of
// the wrapped 64-bit subtraction) is stamped one microsecond after that one.

StepResult OrderRule(const Recording& input) {
    const auto& records = input.records;
    const int32_t n = static_cast<int32_t>(records.size());
    if (n == 0) return Refused(true, 0);

    StepResult result;
    result.video = SameKind(input);
    // The first record is always kept as it is.
    int64_t previous = records[0].timestamp;
    Emit(result, input, 0, previous);
    for (int32_t i = 1; i < n; ++i) {
        int64_t t = records[i].timestamp;
        // The comparison is with the timestamp last written, not the predecessor's original, so
        // stamps climb: after 5000, both 4000 and 4500 become 5001 and 5002.
        if (WrappingSub(t, previous) < 0) {
            int64_t stamp = WrappingAdd(previous, 1);
            result.originalTimestamps.push_back(t);
            result.modifiedTimestamps.push_back(stamp);
            Emit(result, input, i, stamp);
            previous = stamp;
        } else {
            Emit(result, input, i, t);
            previous = t;
        }
    }
    result.count = static_cast<int32_t>(result.originalTimestamps.size());
    result.files.push_back({"_OrdCor.qvt", FileBytes(result.video)});
    result.files.push_back(
        {"_OrdCorEvOg.qev", EventFileBytes(result.originalTimestamps, result.originalTimestamps, OriginalPrefix)});
    result.files.push_back(
        {"_OrdCorEvMod.qev", EventFileBytes(result.modifiedTimestamps, result.modifiedTimestamps, ModifiedPrefix)});
    return result;
}

// ------------------------------------------------------------ record smoothing

double CalculatedFramePeriod(const std::vector<Record>& records) {
    uint64_t sum = 0;
    int32_t intervals = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        // Steps back in time wrap to huge values and are left out. Timestamps 0, 16000, 33000 and
        // 900000 count 16000 and 17000, giving 16500.
        uint64_t d = U(records[i].timestamp) - U(records[i - 1].timestamp);
        if (d < 500000) {
            sum += d;
            ++intervals;
        }
    }
    if (intervals == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(static_cast<int64_t>(sum)) / static_cast<double>(intervals);
}

StepResult SmoothingRule(const Recording& input, bool binning, bool overridePeriod, double givenPeriod) {
    // A given period must be a finite number above 0, whatever the input.
    if (overridePeriod && !(std::isfinite(givenPeriod) && givenPeriod > 0)) return Refused(false, 1);
    const auto& records = input.records;
    const int32_t n = static_cast<int32_t>(records.size());
    if (n == 0) return Refused(true, 0);
    // Without an override the period can be NaN. Without binning that keeps every timestamp,
    // because `d < NaN` is false.
    const double period = overridePeriod ? givenPeriod : CalculatedFramePeriod(records);
    // With binning a calculated period must be usable too, unless there is
    // only one record (written with its own timestamp).
    if (binning && !overridePeriod && n >= 2 && !(std::isfinite(period) && period > 0)) return Refused(true, 1);

    std::vector<int64_t> entries(static_cast<size_t>(n));
    // The last record always keeps its timestamp; entries are worked out backwards from it.
    const int64_t last = records[n - 1].timestamp;
    entries[n - 1] = last;
    int64_t nextSlot = 0;
    for (int32_t i = n - 2; i >= 0; --i) {
        const int64_t t = records[i].timestamp;
        double value;
        if (binning) {
            // A record later than the last one counts as a difference of 0.
            double d = t > last ? 0.0 : static_cast<double>(U(last) - U(t));
            double quotient = std::trunc(d / period);
            if (!TruncationFits(quotient)) return Refused(true, 1);
            int64_t q = static_cast<int64_t>(quotient);
            // Each earlier record gets a strictly higher slot. With last 100000 and period 16000,
            // t = 80000 gives q 1 and slot 2 (68000); then t = 79000 also gives q 1, so slot 3
            // (52000).
            int64_t slot = q >= nextSlot ? q + 1 : nextSlot + 1;
            value = static_cast<double>(last) - static_cast<double>(slot) * period;
            nextSlot = slot;
        } else {
            // The gap is measured to the already smoothed next entry. With period 16000 and next
            // 50000, t = 40000 becomes 34000, while t = 30000 (gap 20000) is kept.
            const int64_t next = entries[i + 1];
            double d = static_cast<double>(WrappingSub(next, t));
            if (!(d < period)) {
                entries[i] = t;
                continue;
            }
            value = static_cast<double>(next) - period;
        }
        if (!TruncationFits(value)) return Refused(true, 1);
        // The cast truncates toward zero; TruncationFits has just checked that the result fits.
        entries[i] = static_cast<int64_t>(value);
    }
    // No timestamp before time zero, kept ones included.
    for (int64_t entry : entries)
        if (entry < 0) return Refused(true, 1);

    // Any refusal above comes before anything is emitted, so a refused run writes no file.
    StepResult result;
    result.video = SameKind(input);
    for (int32_t i = 0; i < n; ++i) Emit(result, input, i, entries[i]);
    // The period is reported even when it is NaN, in the non-binning case.
    result.framePeriod = period;
    result.files.push_back({binning ? "_Smoothed.qvt" : "_SmoothedNoBins.qvt", FileBytes(result.video)});
    return result;
}

// ------------------------------------------------------------ the chain

ChainResult ChainRule(const Recording& input, const std::string& inputName, const ChainCase& settings) {
    ChainResult chain;
    Recording current = input;
    std::string currentName = inputName;
    // A step's files are named from the current name before that name moves on, so names pile up:
    // "run.qvt", then "run_DupRem.qvt", then "run_DupRem_PrcFields.qvt".
    auto take = [&](const StepResult& step) {
        chain.ownMessages += step.ownMessages;
        for (const ExpectedFile& file : step.files)
            chain.files.emplace_back(OutputName(currentName, file.suffix), file.bytes);
        // On a refusal the messages and any files are still counted, but steps and the current
        // recording stay as they were.
        if (step.status != 0) {
            chain.complete = false;
            return false;
        }
        ++chain.stepsCompleted;
        // The video file is the last file written by duplicate removal, fields
        // correction and smoothing, the first by order correction.
        for (const ExpectedFile& file : step.files)
            if (file.suffix.ends_with(".qvt")) currentName = OutputName(currentName, file.suffix);
        // Only a completed step's video becomes the next step's input.
        current = step.video;
        return true;
    };

    StepResult step = DuplicateRule(current, settings.maxTimeInterval, settings.backtrackRecords);
    if (!take(step)) return chain;
    // Each count is stored only after its step succeeds, so a stop leaves the later counts at 0.
    chain.duplicatesFound = step.count;
    step = FieldsRule(current, settings.fieldsFramePeriod);
    if (!take(step)) return chain;
    chain.fieldsCorrected = step.count;
    step = OrderRule(current);
    if (!take(step)) return chain;
    chain.outOfOrderFound = step.count;
    // Binning is on unless the case asks for none.
    step = SmoothingRule(current, !settings.withoutBinning, settings.overridePeriod, settings.givenPeriod);
    if (!take(step)) return chain;
    // The period is set only when all four steps have completed.
    chain.periodSet = true;
    chain.framePeriod = step.framePeriod;
    return chain;
}

} // namespace orvandel::properties

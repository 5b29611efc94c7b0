#include "cli/SampleGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "report/ChangeLog.h"
#include "datafile/Formats.h"
#include "platform/BlockWriter.h"
#include "platform/File.h"
#include "platform/OutputFile.h"

namespace orvandel::cli {

namespace {

// Where the recording's clock starts: one day in, later than any jitter can
// reach back, and late enough that smoothing a large recording on its own
// (its faults still in it, which push records back) stays after time zero.
constexpr int64_t StartTimestamp = 86400000000;
constexpr int64_t MaxFramePeriod = 1000000000;
// A duplicate follows its original by 1 to this many microseconds (at most
// the frame gap less the jitter), below the smallest maximum interval in use.
constexpr int64_t MaxDuplicateDelay = 4999;
// A swapped field arrives 1 to this many frame groups after its frame. A
// group is at most two records and at most MaxPendingFields - 1 other fields
// can come in between, so the field lies 2 to 2 * 30 + 8 records after its
// frame: inside the 100 records that process fields correction searches,
// and at least 2 even after duplicates are removed.
constexpr int32_t MaxFieldDelay = 30;
constexpr size_t MaxPendingFields = 8;
// Records per write.
constexpr int32_t BlockRecords = 8192;
// The frame clock: a pause lasts 0.6 to 5 s; its rate moves from one value
// to the next, drawn within the drift, along an S-curve over 20 to 60
// minutes; the drift is at most this many ppm.
constexpr int64_t ShortestPause = 600000;
constexpr int64_t LongestPause = 5000000;
constexpr int64_t ShortestRateMove = 1200000000;
constexpr int64_t LongestRateMove = 3600000000;
constexpr double MaxDriftPpm = 1000.0;
constexpr int64_t LongestBurst = 30;

void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// 0 up to half of `period` and back down again.
uint32_t Triangle(uint32_t t, uint32_t period) {
    uint32_t phase = t % period;
    return phase <= period / 2 ? phase : period - phase;
}

bool IsFraction(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }

// The shortest interval between two frames of the clock: the period less
// what the drift takes off it, and 1 us of rounding.
int64_t ShortestFramePeriod(const SampleOptions& options) {
    if (options.driftPpm == 0.0) return options.framePeriod;
    const double drift = std::ceil(static_cast<double>(options.framePeriod) * options.driftPpm / 1e6);
    return options.framePeriod - static_cast<int64_t>(drift) - 1;
}

} // namespace

std::string CheckSampleOptions(const SampleOptions& options) {
    if (options.records < 1) return "--records must be at least 1";
    if (options.framePeriod < 2 || options.framePeriod > MaxFramePeriod)
        return "--frame-period must be from 2 to " + std::to_string(MaxFramePeriod);
    if (!std::isfinite(options.driftPpm) || options.driftPpm < 0.0 || options.driftPpm > MaxDriftPpm)
        return "--drift-ppm must be a number from 0 to 1000";
    if (options.jitter < 0 || 2 * options.jitter + 2 > options.framePeriod)
        return "--jitter must be from 0 to (frame period - 2) / 2, so that the frames stay in time order";
    if (2 * options.jitter + 2 > ShortestFramePeriod(options))
        return "--jitter must be from 0 to (frame period - 2) / 2, the frame period less what --drift-ppm takes "
               "off it, so that the frames stay in time order";
    if (!IsFraction(options.duplicates)) return "--duplicates must be a fraction from 0 to 1";
    if (!IsFraction(options.swappedFields)) return "--swapped-fields must be a fraction from 0 to 1";
    if (!IsFraction(options.outOfOrder)) return "--out-of-order must be a fraction from 0 to 1";
    if (options.duplicates + options.swappedFields + options.outOfOrder > 1.0)
        return "--duplicates, --swapped-fields and --out-of-order together must not exceed 1";
    if (!IsFraction(options.dropped) || !IsFraction(options.bursts) || options.dropped + options.bursts >= 1.0)
        return "--dropped and --bursts must be fractions that together stay below 1";
    if (options.pauses < 0 || options.pauses > options.records - 1)
        return "--pauses must be from 0 to the number of records less 1";
    return {};
}

SampleGenerator::SampleGenerator(const SampleOptions& options)
    : options(options), state(options.seed ^ 0x6a09e667f3bcc908ull), clockState(options.seed ^ 0xbb67ae8584caa73bull) {
    phaseX = static_cast<uint32_t>(NextRandom() % 1024);
    phaseY = static_cast<uint32_t>(NextRandom() % 768);
    phaseHeading = static_cast<uint32_t>(NextRandom() % 360);
    if (options.driftPpm > 0.0) {
        rateTo = (2.0 * ClockUniform() - 1.0) * options.driftPpm;
        NextRateTarget();
    }
}

// splitmix64: small, fast, and the same sequence on every machine.
uint64_t SampleGenerator::NextRandom(uint64_t& state) {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double SampleGenerator::NextUniform() {
    return static_cast<double>(NextRandom() >> 11) * (1.0 / 9007199254740992.0);  // [0, 1)
}

int64_t SampleGenerator::Below(int64_t bound) {
    return static_cast<int64_t>(NextRandom() % static_cast<uint64_t>(bound));
}

int64_t SampleGenerator::FrameTimestamp(int64_t trueTimestamp) {
    int64_t jitter = options.jitter > 0 ? Below(2 * options.jitter + 1) - options.jitter : 0;
    return trueTimestamp + jitter;
}

void SampleGenerator::Plan(uint64_t frame, Kind kind, int64_t timestamp, int64_t trueTimestamp) {
    queue.push_back({frame, kind, timestamp, trueTimestamp});
    ++planned;
}

double SampleGenerator::ClockUniform() {
    return static_cast<double>(NextRandom(clockState) >> 11) * (1.0 / 9007199254740992.0);  // [0, 1)
}

int64_t SampleGenerator::ClockBelow(int64_t bound) {
    return static_cast<int64_t>(NextRandom(clockState) % static_cast<uint64_t>(bound));
}

// The clock runs at the nominal period, plus what its rate has added and the
// pauses, rounded to the microsecond.
int64_t SampleGenerator::ClockTime() const {
    return StartTimestamp + static_cast<int64_t>(nextFrame) * options.framePeriod + pausedTime +
           std::llround(driftTime);
}

void SampleGenerator::ClockStep() {
    ++nextFrame;
    if (options.driftPpm == 0.0) return;
    driftTime += static_cast<double>(options.framePeriod) * rate / 1e6;
    // Along an S-curve (3s^2 - 2s^3), with no jump in the rate or its slope.
    if (++rampAt >= rampFrames) NextRateTarget();
    const double s = static_cast<double>(rampAt) / static_cast<double>(rampFrames);
    rate = rateFrom + (rateTo - rateFrom) * (s * s * (3.0 - 2.0 * s));
}

void SampleGenerator::NextRateTarget() {
    rateFrom = rateTo;
    rateTo = (2.0 * ClockUniform() - 1.0) * options.driftPpm;
    const int64_t duration = ShortestRateMove + ClockBelow(LongestRateMove - ShortestRateMove + 1);
    rampFrames = std::max<int64_t>(1, duration / options.framePeriod);
    rampAt = 0;
    rate = rateFrom;
}

// A pause when the next one is due (one per group), then the frames dropped.
void SampleGenerator::BeforeGroup() {
    if (pausesMade < options.pauses &&
        planned >= static_cast<int64_t>(pausesMade + 1) * options.records / (options.pauses + 1)) {
        pausedTime += ShortestPause + ClockBelow(LongestPause - ShortestPause + 1);
        ++pausesMade;
    }
    if (options.dropped == 0.0 && options.bursts == 0.0) return;
    for (;;) {
        const double draw = ClockUniform();
        int64_t drop = 0;
        if (draw < options.dropped) drop = 1;
        else if (draw < options.dropped + options.bursts) drop = 2 + ClockBelow(LongestBurst - 1);
        else break;
        for (int64_t i = 0; i < drop; ++i) ClockStep();
    }
}

// Plans the next group of records: one frame, a frame and its duplicate, or
// two frames in swapped order; then any swapped fields that are due.
void SampleGenerator::PlanGroup() {
    BeforeGroup();
    const int32_t remaining = options.records - planned;
    const double draw = NextUniform();
    const uint64_t frame = nextFrame;
    const int64_t trueTimestamp = ClockTime();
    bool scheduleField = false;
    int64_t frameTimestamp = 0;

    if (remaining >= 2 && draw < options.duplicates) {
        frameTimestamp = FrameTimestamp(trueTimestamp);
        int64_t maxDelay = std::min(MaxDuplicateDelay, ShortestFramePeriod(options) - 2 * options.jitter - 1);
        Plan(frame, Kind::Frame, frameTimestamp, trueTimestamp);
        Plan(frame, Kind::Frame, frameTimestamp + 1 + Below(maxDelay), trueTimestamp);
        ++summary.duplicates;
        ClockStep();
    } else if (remaining >= 2 && draw < options.duplicates + options.outOfOrder) {
        frameTimestamp = FrameTimestamp(trueTimestamp);
        ClockStep();
        const int64_t laterTrueTimestamp = ClockTime();
        int64_t laterTimestamp = FrameTimestamp(laterTrueTimestamp);
        Plan(frame + 1, Kind::Frame, laterTimestamp, laterTrueTimestamp);
        Plan(frame, Kind::Frame, frameTimestamp, trueTimestamp);
        ++summary.outOfOrder;
        ClockStep();
    } else {
        frameTimestamp = FrameTimestamp(trueTimestamp);
        Plan(frame, Kind::Frame, frameTimestamp, trueTimestamp);
        ClockStep();
        scheduleField = remaining >= 2 &&
                        draw < options.duplicates + options.outOfOrder + options.swappedFields &&
                        pendingFields.size() < MaxPendingFields;
    }

    for (auto it = pendingFields.begin(); it != pendingFields.end();) {
        if (--it->groupsLeft > 0) {
            ++it;
            continue;
        }
        if (planned < options.records) {
            Plan(it->frame, Kind::Field, it->timestamp, it->trueTimestamp);
            ++summary.swappedFields;
        }
        it = pendingFields.erase(it);
    }
    if (scheduleField)
        pendingFields.push_back({frame, frameTimestamp + SampleFieldPeriod, trueTimestamp + SampleFieldPeriod,
                                 static_cast<int32_t>(1 + Below(MaxFieldDelay))});
}

// A record that looks like tracker output: the frame's lit pixels (a small
// blob following a smooth path), their count, the extracted position and
// heading, and the frame counter. Frames and fields differ in the field flag
// and in the pixel rows, so every record is unique but a duplicate.
void SampleGenerator::FillRecord(uint8_t* record, const Planned& planned) const {
    std::memset(record, 0, VideoRecordSize);
    const auto frame = static_cast<uint32_t>(planned.frame);  // the frame counter wraps
    const uint32_t field = planned.kind == Kind::Field ? 1 : 0;

    PutU16(record + 0, 0x5654);
    PutU16(record + 2, 1 + field);
    PutU16(record + 4, frame & 0xffff);
    WriteTimestamp(record, RecordTimestampOffset, planned.timestamp);

    const uint32_t x = 64 + Triangle(frame * 3 + phaseX, 1024);
    const uint32_t y = 48 + Triangle(frame * 2 + phaseY, 768) + field;
    const uint32_t pixels = 8 + frame % 5;
    uint8_t* payload = record + 14;
    for (uint32_t k = 0; k < pixels; ++k) {
        uint32_t px = x + k % 4 - 1;
        uint32_t py = y + 2 * (k / 4);
        PutU32(payload + 4 * k, (py & 0xfff) << 20 | (px & 0xfff) << 8 | (0x60 + 16 * k));
    }
    PutU16(record + 1614, pixels);
    PutU32(record + 1616, x);
    PutU32(record + 1620, y);
    PutU32(record + 1624, (frame * 5 + phaseHeading) % 360);
    PutU32(record + 1628, frame);
    PutU32(record + 1632, field);
}

std::vector<uint8_t> SampleGenerator::Header() const {
    std::string text = std::string(HeaderMagic) + "\r\n" +
                       "-FileType VideoTracker\r\n"
                       "-RecordSize " + std::to_string(VideoRecordSize) + "\r\n" +
                       "-FramePeriod " + std::to_string(options.framePeriod) + "\r\n" +
                       "-NumRecords " + std::to_string(options.records) + "\r\n" +
                       "-SampleSeed " + std::to_string(options.seed) + "\r\n" +
                       "-Source orvandel-cli sample\r\n";
    std::vector<uint8_t> header(HeaderSize, 0);
    std::memcpy(header.data(), text.data(), text.size());
    return header;
}

int32_t SampleGenerator::Next(uint8_t* out, int32_t capacity) {
    int32_t count = 0;
    while (count < capacity) {
        if (queue.empty()) {
            if (planned >= options.records) break;
            PlanGroup();
            continue;
        }
        FillRecord(out + static_cast<size_t>(count) * VideoRecordSize, queue.front());
        if (kept) {
            const Planned& record = queue.front();
            kept->push_back({record.frame, record.kind == Kind::Field, record.timestamp, record.trueTimestamp});
        }
        queue.pop_front();
        ++count;
    }
    summary.records += count;
    return count;
}

int WriteSample(const std::string& path, const SampleOptions& options, SampleSummary& summary,
                std::string& error, std::vector<SampleRecord>* records) {
    SampleGenerator generator(options);
    generator.KeepRecords(records);
    OutputFile file;
    if (int status = file.Create(path); status != 0) {
        error = "create";
        return status;
    }
    // The records are made while the blocks before them are written.
    BlockWriter::Options blockOptions;
    blockOptions.blockSize = static_cast<size_t>(BlockRecords) * VideoRecordSize;
    blockOptions.buffers = 2;
    blockOptions.ownThread = true;
    BlockWriter blocks(file, blockOptions);
    if (options.withHeader) {
        std::vector<uint8_t> header = generator.Header();
        if (blocks.Append(header.data(), header.size()) != 0 || blocks.Finish() != 0) {
            error = "write";
            return blocks.Error();
        }
    }
    for (;;) {
        uint8_t* block = blocks.Next();
        if (!block) break;
        const int32_t count = generator.Next(block, BlockRecords);
        if (count == 0) break;
        if (blocks.Put(static_cast<size_t>(count) * VideoRecordSize) != 0) break;
    }
    if (blocks.Finish() != 0) {
        error = "write";
        return blocks.Error();
    }
    try {
        file.Commit();
    } catch (const FileException& exception) {
        error = OperationName(exception.Operation());
        return exception.OsError();
    }
    summary = generator.Summary();
    return 0;
}

std::vector<ChangeRow> PlantedFaults(const std::string& input, const std::vector<SampleRecord>& records) {
    std::vector<ChangeRow> rows;
    // Duplicate removal: a frame record whose frame was written before is
    // that frame's duplicate.
    std::unordered_map<uint64_t, uint32_t> frameRecord;  // frame -> its record
    std::unordered_map<uint64_t, uint32_t> fieldRecord;  // frame -> its field's record
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < records.size(); ++i) {
        const SampleRecord& r = records[i];
        if (r.field) {
            fieldRecord[r.frame] = i;
            kept.push_back(i);
            continue;
        }
        if (auto it = frameRecord.find(r.frame); it != frameRecord.end()) {
            ChangeRow row;
            row.input = input;
            row.step = "duplicates";
            row.record = i;
            row.oldTimestamp = r.timestamp;
            row.relatedRecord = it->second;
            rows.push_back(row);
            continue;
        }
        frameRecord[r.frame] = i;
        kept.push_back(i);
    }
    // Process fields correction: each field record moves right behind its
    // frame, stamped 1 after it.
    struct Entry {
        uint32_t record;
        int64_t timestamp;
    };
    std::vector<Entry> fields;
    for (uint32_t i : kept) {
        const SampleRecord& r = records[i];
        if (r.field) continue;  // already behind its frame
        fields.push_back({i, r.timestamp});
        if (auto it = fieldRecord.find(r.frame); it != fieldRecord.end()) {
            ChangeRow row;
            row.input = input;
            row.step = "fields";
            row.record = it->second;
            row.position = static_cast<int64_t>(fields.size());
            row.oldTimestamp = records[it->second].timestamp;
            row.newTimestamp = r.timestamp + 1;
            row.relatedRecord = i;
            rows.push_back(row);
            fields.push_back({it->second, r.timestamp + 1});
        }
    }
    // Record order correction: a record earlier than the one written before
    // it is stamped 1 after that one.
    for (size_t k = 1; k < fields.size(); ++k) {
        if (fields[k].timestamp >= fields[k - 1].timestamp) continue;
        ChangeRow row;
        row.input = input;
        row.step = "order";
        row.record = fields[k].record;
        row.position = static_cast<int64_t>(k);
        row.oldTimestamp = fields[k].timestamp;
        fields[k].timestamp = fields[k - 1].timestamp + 1;
        row.newTimestamp = fields[k].timestamp;
        rows.push_back(row);
    }
    return rows;
}

} // namespace orvandel::cli

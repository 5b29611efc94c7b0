#include "cli/SampleGenerator.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "cli/ChangeLog.h"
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

} // namespace

std::string CheckSampleOptions(const SampleOptions& options) {
    if (options.records < 1) return "--records must be at least 1";
    if (options.framePeriod < 2 || options.framePeriod > MaxFramePeriod)
        return "--frame-period must be from 2 to " + std::to_string(MaxFramePeriod);
    if (options.jitter < 0 || 2 * options.jitter + 2 > options.framePeriod)
        return "--jitter must be from 0 to (frame period - 2) / 2, so that the frames stay in time order";
    if (!IsFraction(options.duplicates)) return "--duplicates must be a fraction from 0 to 1";
    if (!IsFraction(options.swappedFields)) return "--swapped-fields must be a fraction from 0 to 1";
    if (!IsFraction(options.outOfOrder)) return "--out-of-order must be a fraction from 0 to 1";
    if (options.duplicates + options.swappedFields + options.outOfOrder > 1.0)
        return "--duplicates, --swapped-fields and --out-of-order together must not exceed 1";
    return {};
}

SampleGenerator::SampleGenerator(const SampleOptions& options)
    : options(options), state(options.seed ^ 0x6a09e667f3bcc908ull) {
    phaseX = static_cast<uint32_t>(NextRandom() % 1024);
    phaseY = static_cast<uint32_t>(NextRandom() % 768);
    phaseHeading = static_cast<uint32_t>(NextRandom() % 360);
}

// splitmix64: small, fast, and the same sequence on every machine.
uint64_t SampleGenerator::NextRandom() {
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

int64_t SampleGenerator::FrameTimestamp(uint32_t frame) {
    int64_t jitter = options.jitter > 0 ? Below(2 * options.jitter + 1) - options.jitter : 0;
    return StartTimestamp + static_cast<int64_t>(frame) * options.framePeriod + jitter;
}

void SampleGenerator::Plan(uint32_t frame, Kind kind, int64_t timestamp) {
    queue.push_back({frame, kind, timestamp});
    ++planned;
}

// Plans the next group of records: one frame, a frame and its duplicate, or
// two frames in swapped order; then any swapped fields that are due.
void SampleGenerator::PlanGroup() {
    const int32_t remaining = options.records - planned;
    const double draw = NextUniform();
    const uint32_t frame = nextFrame;
    bool scheduleField = false;
    int64_t frameTimestamp = 0;

    if (remaining >= 2 && draw < options.duplicates) {
        frameTimestamp = FrameTimestamp(frame);
        int64_t maxDelay = std::min(MaxDuplicateDelay, options.framePeriod - 2 * options.jitter - 1);
        Plan(frame, Kind::Frame, frameTimestamp);
        Plan(frame, Kind::Frame, frameTimestamp + 1 + Below(maxDelay));
        ++summary.duplicates;
        nextFrame = frame + 1;
    } else if (remaining >= 2 && draw < options.duplicates + options.outOfOrder) {
        frameTimestamp = FrameTimestamp(frame);
        int64_t laterTimestamp = FrameTimestamp(frame + 1);
        Plan(frame + 1, Kind::Frame, laterTimestamp);
        Plan(frame, Kind::Frame, frameTimestamp);
        ++summary.outOfOrder;
        nextFrame = frame + 2;
    } else {
        frameTimestamp = FrameTimestamp(frame);
        Plan(frame, Kind::Frame, frameTimestamp);
        nextFrame = frame + 1;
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
            Plan(it->frame, Kind::Field, it->timestamp);
            ++summary.swappedFields;
        }
        it = pendingFields.erase(it);
    }
    if (scheduleField)
        pendingFields.push_back({frame, frameTimestamp + SampleFieldPeriod,
                                 static_cast<int32_t>(1 + Below(MaxFieldDelay))});
}

// A record that looks like tracker output: the frame's lit pixels (a small
// blob following a smooth path), their count, the extracted position and
// heading, and the frame counter. Frames and fields differ in the field flag
// and in the pixel rows, so every record is unique but a duplicate.
void SampleGenerator::FillRecord(uint8_t* record, const Planned& planned) const {
    std::memset(record, 0, VideoRecordSize);
    const uint32_t frame = planned.frame;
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
        if (kept) kept->push_back({queue.front().frame, queue.front().kind == Kind::Field, queue.front().timestamp});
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
    std::unordered_map<uint32_t, uint32_t> frameRecord;  // frame -> its record
    std::unordered_map<uint32_t, uint32_t> fieldRecord;  // frame -> its field's record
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

// Synthetic video tracker recordings, for trying the corrections and for
// benchmarks. A recording is a run of frames, one record each, a frame period
// apart with a little jitter; a few frames carry a fault of the kind one of
// the corrections repairs:
//
// - duplicate: the frame's record is written a second time right after it,
//   byte for byte, with a timestamp a little later (under 5000 us), which
//   duplicate record removal finds and drops;
// - swapped field: a field record stamped exactly one NTSC field period
//   (16675 us) after its frame arrives 2 to 100 records later in the file,
//   which process fields correction (NTSC) moves back behind its frame;
// - out of order: the frame and the next one are written in swapped order,
//   which record order correction re-stamps.
//
// With the default frame period and jitter no other pair of records looks
// like a duplicate or a field, so the corrections find exactly the faults
// written. The same options always give the same bytes.
//
// The frames come from a frame clock, which by default keeps its period
// exactly. On request it drops frames (single ones, and bursts of 2 to 30),
// its rate wanders slowly within a number of ppm either way, and it pauses
// for 0.6 to 5 s at a time; each record's true time (its frame's, before the
// jitter) is kept with it. The clock draws its own random numbers, so its
// options change no fault that is drawn.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include "report/ChangeLog.h"

namespace orvandel::cli {

inline constexpr int64_t SampleFieldPeriod = 16675;

struct SampleOptions {
    int32_t records = 10000;
    uint64_t seed = 1;
    int64_t framePeriod = 33333;
    // Chance per frame of each fault.
    double duplicates = 0.01;
    double swappedFields = 0.005;
    double outOfOrder = 0.005;
    int64_t jitter = 250;  // each frame's timestamp moves by up to this, either way
    bool withHeader = true;
    // The frame clock: chance per frame of a single dropped frame, and of a
    // burst of 2 to 30 dropped frames starting there; how far its rate
    // wanders either way (ppm); how many pauses it makes, evenly spread over
    // the records.
    double dropped = 0.0;
    double bursts = 0.0;
    double driftPpm = 0.0;
    int32_t pauses = 0;
};

// Empty when the options can be used, else the reason they cannot.
std::string CheckSampleOptions(const SampleOptions& options);

// Faults actually written (a fault that would not fit before the last record is left out).
struct SampleSummary {
    int32_t records = 0;
    int32_t duplicates = 0;
    int32_t swappedFields = 0;
    int32_t outOfOrder = 0;
};

// A record as the generator wrote it: its frame, whether it is the frame's
// field record, its timestamp, and its true time: its frame's on the clock
// (a field's lies a field period later), which a duplicate shares with the
// record it repeats.
struct SampleRecord {
    uint64_t frame;
    bool field;
    int64_t timestamp;
    int64_t trueTimestamp;
};

class SampleGenerator {
public:
    // `options` must pass CheckSampleOptions.
    explicit SampleGenerator(const SampleOptions& options);

    // The 16384-byte header block: the magic line and a few keyword lines.
    std::vector<uint8_t> Header() const;
    // Fills up to `capacity` records (1828 bytes each) into `out`; returns how
    // many, 0 once every record has been produced.
    int32_t Next(uint8_t* out, int32_t capacity);
    const SampleSummary& Summary() const { return summary; }
    // Keeps every record produced from now on in `records`, in file order.
    void KeepRecords(std::vector<SampleRecord>* records) { kept = records; }

private:
    enum class Kind : uint8_t { Frame, Field };
    struct Planned {
        uint64_t frame;
        Kind kind;
        int64_t timestamp;
        int64_t trueTimestamp;
    };
    struct PendingField {
        uint64_t frame;
        int64_t timestamp;
        int64_t trueTimestamp;
        int32_t groupsLeft;
    };

    static uint64_t NextRandom(uint64_t& state);
    uint64_t NextRandom() { return NextRandom(state); }
    double NextUniform();
    int64_t Below(int64_t bound);  // 0 to bound - 1
    int64_t FrameTimestamp(int64_t trueTimestamp);
    void PlanGroup();
    void Plan(uint64_t frame, Kind kind, int64_t timestamp, int64_t trueTimestamp);
    void FillRecord(uint8_t* record, const Planned& planned) const;

    // The frame clock, on its own random numbers.
    double ClockUniform();
    int64_t ClockBelow(int64_t bound);
    int64_t ClockTime() const;  // the true time of frame nextFrame
    void ClockStep();           // on to the next frame
    void NextRateTarget();
    void BeforeGroup();         // the pause and the dropped frames due before the next group

    SampleOptions options;
    uint64_t state;
    uint64_t clockState;
    uint32_t phaseX, phaseY, phaseHeading;
    uint64_t nextFrame = 0;
    int32_t planned = 0;   // records planned so far (queued or produced)
    int32_t pausesMade = 0;
    int64_t pausedTime = 0;     // us the pauses added
    double driftTime = 0.0;     // us the clock's rate added
    double rate = 0.0;          // ppm, now
    double rateFrom = 0.0, rateTo = 0.0;
    int64_t rampFrames = 1, rampAt = 0;  // the move from one rate to the next
    std::deque<Planned> queue;
    std::vector<PendingField> pendingFields;
    SampleSummary summary;
    std::vector<SampleRecord>* kept = nullptr;
};

// Writes a sample to `path` (through a temporary file renamed into place when
// complete), keeping its records in `records` when given. 0, or the OS error
// code with `error` naming what failed.
int WriteSample(const std::string& path, const SampleOptions& options, SampleSummary& summary,
                std::string& error, std::vector<SampleRecord>* records = nullptr);

// The changes the corrections make to a sample's faults when all four run
// with their defaults, as process --changes lists them: each duplicate
// removed, each late field moved behind its frame, each record restamped
// by order correction. Worked out from the records as they were written,
// not by running the corrections.
std::vector<ChangeRow> PlantedFaults(const std::string& input, const std::vector<SampleRecord>& records);

} // namespace orvandel::cli

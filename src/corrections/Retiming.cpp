#include "corrections/Retiming.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "datafile/Formats.h"
#include "platform/Message.h"
#include "platform/Progress.h"

namespace orvandel {

namespace {

// Leading records in a segment; a window is two segments.
constexpr int64_t SegmentLeads = 2048;
// A window fits a curve of second degree only over at least this many
// leading records, and only when time and its square are far from
// proportional over them (1 - their correlation squared above this);
// otherwise a straight line, or no slope at all.
constexpr int64_t MinCurveLeads = SegmentLeads;
constexpr double MinCurveIndependence = 1e-3;
// Frames a leading record lies on from the one before it, and frames counted
// for a gap between runs, are taken to be at most these (more happens only
// in records no frame clock made); runs far apart share no curve anyway.
constexpr int64_t MaxStepFrames = int64_t{1} << 30;
constexpr int64_t MaxGapFrames = int64_t{1} << 20;

constexpr int64_t LargestTimestamp = std::numeric_limits<int64_t>::max();
constexpr double TwoToThe62 = 4611686018427387904.0;
constexpr double TwoToThe64 = 18446744073709551616.0;
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

std::string DoubleText(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

int32_t RefuseOutOfRange(size_t index) {
    ShowMessage("Error; retiming would give record " + std::to_string(index) +
                " a timestamp outside 0 to 9223372036854775807. The file was not retimed.");
    return -1;
}

// `value` rounded to the nearest whole number, halves away from zero, for
// |value| < 2^62. Exact: the part after the point is found without rounding.
int64_t RoundToWhole(double value) {
    auto whole = static_cast<int64_t>(value);  // toward zero
    const double rest = value - static_cast<double>(whole);
    if (rest >= 0.5) {
        ++whole;
    } else if (rest <= -0.5) {
        --whole;
    }
    return whole;
}

// A number of whole frames: `value` rounded, within [low, high].
int64_t WholeFrames(double value, int64_t low, int64_t high) {
    if (!(value > static_cast<double>(low))) return low;  // also not a number
    if (value >= static_cast<double>(high)) return high;
    return std::max(low, RoundToWhole(value));
}

// The phase's bar: half for finding the period, half for the new timestamps.
class Progress {
public:
    Progress(ProgressPhase* phase, size_t count) : phase(phase), count(count) {}
    void At(size_t half, size_t index) const {
        if (phase && index % 4096 == 0) phase->SetPos(static_cast<int32_t>((half * count + index) / 2));
    }
    void Done() const {
        if (phase) phase->SetPos(static_cast<int32_t>(count));
    }

private:
    ProgressPhase* phase;
    size_t count;
};

// The smallest interval d in counts[low..high] at which the intervals up to
// it reach `rank`, each counted once or (`byLength`) d times.
int64_t IntervalAtRank(const std::vector<uint32_t>& counts, int64_t low, int64_t high, uint64_t rank, bool byLength) {
    uint64_t seen = 0;
    for (int64_t d = low; d < high; ++d) {
        seen += counts[static_cast<size_t>(d)] * (byLength ? static_cast<uint64_t>(d) : 1);
        if (seen >= rank) return d;
    }
    return high;
}

// The period to start from, in whole microseconds: the median of the
// positive intervals under 0.5 s weighted by their length (the interval at
// which half of the time they cover is reached, so that records crowded
// right behind others do not count, however many they are), then the lower
// median of those from half to one and a half times it. 0 when there is no
// such interval.
int64_t MedianFramePeriod(const std::vector<uint64_t>& timestamps, const Progress& progress) {
    std::vector<uint32_t> counts(static_cast<size_t>(LongInterval), 0);  // 2 MB
    uint64_t covered = 0;  // below 2^31 * 500000
    for (size_t i = 1; i < timestamps.size(); ++i) {
        progress.At(0, i);
        const auto interval = static_cast<int64_t>(TimestampDifference(timestamps[i], timestamps[i - 1]));
        if (interval > 0 && interval < LongInterval) {
            ++counts[static_cast<size_t>(interval)];
            covered += static_cast<uint64_t>(interval);
        }
    }
    if (covered == 0) return 0;
    const int64_t first = IntervalAtRank(counts, 1, LongInterval - 1, (covered + 1) / 2, true);
    const int64_t low = (first + 1) / 2;
    const int64_t high = std::min(first + first / 2, LongInterval - 1);
    uint64_t near = 0;
    for (int64_t d = low; d <= high; ++d) near += counts[static_cast<size_t>(d)];
    return IntervalAtRank(counts, low, high, (near + 1) / 2, false);
}

// What a record is to the frame clock.
enum class Role : uint8_t { RunStart, Lead, Crowded };

struct Step {
    Role role;
    int64_t interval;  // to the record before, wrapping, read as signed; 0 for the first
    int64_t frames;    // frames on from the last leading record (or counted for the gap)
};

// Walks the records in order, giving each its role and frame number. Two
// walks over the same timestamps give the same steps.
class ClockWalk {
public:
    ClockWalk(double period, bool periodKnown)
        : period(period), perPeriod(1.0 / period), halfPeriod(period / 2), periodKnown(periodKnown) {}

    Step Look(uint64_t timestamp) const {
        if (!started) return {Role::RunStart, 0, 0};
        const auto interval = static_cast<int64_t>(TimestampDifference(timestamp, previous));
        if (interval >= LongInterval) {
            const int64_t gap =
                periodKnown ? WholeFrames(static_cast<double>(interval) * perPeriod, 1, MaxGapFrames) : 1;
            return {Role::RunStart, interval, gap};
        }
        if (interval <= 0 || !periodKnown || static_cast<double>(interval) < halfPeriod)
            return {Role::Crowded, interval, 0};
        const auto fromLead = static_cast<int64_t>(TimestampDifference(timestamp, lead));
        return {Role::Lead, interval, WholeFrames(static_cast<double>(fromLead) * perPeriod, 1, MaxStepFrames)};
    }

    void Take(uint64_t timestamp, const Step& step) {
        started = true;
        previous = timestamp;
        switch (step.role) {
        case Role::RunStart:
            ++run;
            runStart = timestamp;
            lead = timestamp;
            frame = 0;
            global += step.frames;
            break;
        case Role::Lead:
            lead = timestamp;
            frame += step.frames;
            global += step.frames;
            break;
        case Role::Crowded: break;
        }
    }

    int64_t Run() const { return run; }
    int64_t Frame() const { return frame; }              // within the run, from 0
    int64_t GlobalFrame() const { return global; }       // on one axis over every run
    uint64_t RunStartTimestamp() const { return runStart; }
    // How far the leading record just taken lies from its run's first one,
    // less its frame number times the period (us).
    double Offset(uint64_t timestamp) const {
        return static_cast<double>(static_cast<int64_t>(TimestampDifference(timestamp, runStart))) -
               static_cast<double>(frame) * period;
    }

private:
    double period;
    double perPeriod;  // 1 / period
    double halfPeriod;
    bool periodKnown;
    bool started = false;
    uint64_t previous = 0;
    uint64_t lead = 0;
    uint64_t runStart = 0;
    int64_t run = -1;
    int64_t frame = 0;
    int64_t global = 0;
};

struct LeadPoint {
    int64_t global;
    double offset;
    int64_t run;
};

// The clock over one window: offset = base(run) + slope x + curve x^2, x being
// the frame on the global axis less the window's middle frame. The slope
// and curve are shared by every run in the window (least squares with an
// offset of each run's own).
class WindowFit {
public:
    void Fit(const LeadPoint* first, const LeadPoint* last) {
        bases.clear();
        means.clear();
        cursor = 0;
        middle = first->global + (last[-1].global - first->global) / 2;
        double sxx = 0, sxq = 0, sqq = 0, sxy = 0, sqy = 0;
        for (const LeadPoint* part = first; part != last;) {
            const LeadPoint* end = part;
            double n = 0, sx = 0, sq = 0, sy = 0;
            for (; end != last && end->run == part->run; ++end) {
                const double x = X(end->global);
                sx += x;
                sq += x * x;
                sy += end->offset;
                n += 1;
            }
            const Means m{part->run, sx / n, sq / n, sy / n};
            for (const LeadPoint* p = part; p != end; ++p) {
                const double x = X(p->global);
                const double dx = x - m.x;
                const double dq = x * x - m.q;
                const double dy = p->offset - m.y;
                sxx += dx * dx;
                sxq += dx * dq;
                sqq += dq * dq;
                sxy += dx * dy;
                sqy += dq * dy;
            }
            means.push_back(m);
            part = end;
        }
        const double determinant = sxx * sqq - sxq * sxq;
        if (last - first >= MinCurveLeads && sxx > 0 && sqq > 0 &&
            determinant > MinCurveIndependence * (sxx * sqq)) {
            slope = (sqq * sxy - sxq * sqy) / determinant;
            curve = (sxx * sqy - sxq * sxy) / determinant;
        } else {
            slope = sxx > 0 ? sxy / sxx : 0.0;
            curve = 0.0;
        }
        for (const Means& m : means) bases.push_back({m.run, m.y - slope * m.x - curve * m.q});
    }

    // The fitted offset of a leading record of the window; runs are asked
    // for in order.
    double Offset(int64_t run, int64_t global) {
        while (cursor + 1 < bases.size() && bases[cursor].run < run) ++cursor;
        const double x = X(global);
        return bases[cursor].base + slope * x + curve * (x * x);
    }

private:
    struct Means {
        int64_t run;
        double x, q, y;  // means of x, x^2 and the offset over the run's records in the window
    };
    struct RunBase {
        int64_t run;
        double base;
    };
    double X(int64_t global) const { return static_cast<double>(global - middle); }

    int64_t middle = 0;
    double slope = 0.0;
    double curve = 0.0;
    std::vector<Means> means;
    std::vector<RunBase> bases;
    size_t cursor = 0;
};

// How far the timestamps move, tallied as they get their new values.
struct ShiftTally {
    double halfPeriod;
    uint64_t largest = 0;
    uint64_t sumLow = 0, sumHigh = 0;  // the sum of the changes, in 128 bits
    int64_t beyondHalfPeriod = 0;

    void Note(uint64_t old, uint64_t now) {
        const auto change = static_cast<int64_t>(TimestampDifference(now, old));
        const uint64_t size = change < 0 ? 0 - static_cast<uint64_t>(change) : static_cast<uint64_t>(change);
        largest = std::max(largest, size);
        sumLow += size;
        if (sumLow < size) ++sumHigh;
        if (static_cast<double>(size) > halfPeriod) ++beyondHalfPeriod;
    }
    SmoothingShift Result(size_t count) const {
        SmoothingShift shift;
        shift.largest = largest;
        shift.mean = count == 0 ? 0.0
                                : (static_cast<double>(sumHigh) * TwoToThe64 + static_cast<double>(sumLow)) /
                                      static_cast<double>(count);
        shift.beyondHalfPeriod = beyondHalfPeriod;
        return shift;
    }
};

// The fit and the new timestamps, in one walk that reads the leading records
// a segment ahead of the one it writes: segment m's records are written from
// the windows over segments m - 1 and m and over m and m + 1, while their old
// timestamps are still in place.
class Retimer {
public:
    Retimer(std::vector<uint64_t>& timestamps, double period, bool periodKnown, const Progress& progress)
        : timestamps(timestamps),
          period(period),
          progress(progress),
          reader(period, periodKnown),
          writer(period, periodKnown),
          tally{periodKnown ? period / 2 : NotANumber} {}

    int32_t Run(RetimingResult& result) {
        constexpr int64_t H = SegmentLeads;
        ReadLeads(2 * H);
        bool more = leadsRead > H;
        left.Fit(leads.data(), leads.data() + std::min<size_t>(2 * H, leads.size()));
        if (Write(0, more ? H : LargestTimestamp, nullptr) != 0) return -1;
        // The segments before the last blend two windows; the last one, and
        // the first, have one. The leads held start at segment m - 1.
        for (int64_t m = 1; more; ++m) {
            ReadLeads((m + 2) * H);
            more = leadsRead > (m + 1) * H;
            if (more) {
                right.Fit(leads.data() + H, leads.data() + std::min<size_t>(3 * H, leads.size()));
                if (Write(m, (m + 1) * H, &right) != 0) return -1;
                std::swap(left, right);
            } else if (Write(m, LargestTimestamp, nullptr) != 0) {
                return -1;
            }
            leads.erase(leads.begin(), leads.begin() + H);
        }
        CloseRun();
        result.runs = writer.Run() + 1;
        result.crowded = crowded;
        result.droppedFrames = droppedFrames;
        if (spanFrames > 0) result.framePeriod = static_cast<double>(span) / static_cast<double>(spanFrames);
        result.shift = tally.Result(timestamps.size());
        return 0;
    }

private:
    // Reads on until `upTo` leading records have been read, or to the end.
    void ReadLeads(int64_t upTo) {
        while (readIndex < timestamps.size() && leadsRead < upTo) {
            const uint64_t timestamp = timestamps[readIndex];
            const Step step = reader.Look(timestamp);
            reader.Take(timestamp, step);
            if (step.role != Role::Crowded) {
                leads.push_back({reader.GlobalFrame(), reader.Offset(timestamp), reader.Run()});
                ++leadsRead;
            }
            ++readIndex;
        }
    }

    // Gives segment m its new timestamps, up to the leading record numbered
    // `limit`: from `left` alone, or blended towards `right`.
    int32_t Write(int64_t m, int64_t limit, WindowFit* blendTo) {
        const size_t count = timestamps.size();
        for (; writeIndex < count; ++writeIndex) {
            progress.At(1, writeIndex);
            const uint64_t old = timestamps[writeIndex];
            const Step step = writer.Look(old);
            if (step.role != Role::Crowded && leadsWritten >= limit) return 0;
            writer.Take(old, step);
            int64_t now;
            if (step.role == Role::Crowded) {
                // Its offset to the record before, or one after it.
                const int64_t offset = step.interval > 0 ? step.interval : 1;
                if (previousNew > LargestTimestamp - offset) return RefuseOutOfRange(writeIndex);
                now = previousNew + offset;
                ++crowded;
            } else {
                if (step.role == Role::RunStart) {
                    CloseRun();
                } else {
                    droppedFrames += step.frames - 1;
                }
                double fitted = left.Offset(writer.Run(), writer.GlobalFrame());
                if (blendTo) {
                    const double w = static_cast<double>(leadsWritten - m * SegmentLeads) /
                                     static_cast<double>(SegmentLeads);
                    fitted = (1.0 - w) * fitted + w * blendTo->Offset(writer.Run(), writer.GlobalFrame());
                }
                const double offset = static_cast<double>(writer.Frame()) * period + fitted;
                if (!(offset > -TwoToThe62 && offset < TwoToThe62)) return RefuseOutOfRange(writeIndex);
                // To the nearest microsecond, halves away from zero.
                const int64_t rounded = RoundToWhole(offset);
                const auto base = static_cast<int64_t>(writer.RunStartTimestamp());
                // (A negative sum is refused before it is made.)
                if (rounded > 0 ? base > LargestTimestamp - rounded : base < -rounded)
                    return RefuseOutOfRange(writeIndex);
                now = base + rounded;
                if (now < 0) return RefuseOutOfRange(writeIndex);
                if (writeIndex > 0 && now <= previousNew) {
                    if (previousNew == LargestTimestamp) return RefuseOutOfRange(writeIndex);
                    now = previousNew + 1;
                }
                if (writer.Frame() == 0) runFirstNew = now;
                runLastNew = now;
                runLastFrame = writer.Frame();
                ++leadsWritten;
            }
            tally.Note(old, static_cast<uint64_t>(now));
            timestamps[writeIndex] = static_cast<uint64_t>(now);
            previousNew = now;
        }
        return 0;
    }

    void CloseRun() {
        if (runLastFrame > 0) {
            span += runLastNew - runFirstNew;
            spanFrames += runLastFrame;
        }
        runLastFrame = 0;
    }

    std::vector<uint64_t>& timestamps;
    double period;
    const Progress& progress;
    ClockWalk reader;
    ClockWalk writer;
    std::vector<LeadPoint> leads;  // from the first leading record of segment m - 1
    WindowFit left, right;
    size_t readIndex = 0;
    size_t writeIndex = 0;
    int64_t leadsRead = 0;
    int64_t leadsWritten = 0;
    int64_t previousNew = 0;
    int64_t crowded = 0;
    int64_t droppedFrames = 0;
    // The first and last new timestamps and last frame of the run being
    // written; the spans and frames of the runs written.
    int64_t runFirstNew = 0, runLastNew = 0, runLastFrame = 0;
    int64_t span = 0, spanFrames = 0;
    ShiftTally tally;
};

} // namespace

int32_t CheckRetimingPeriod(double period) {
    if (std::isfinite(period) && period >= 1.0 && period < static_cast<double>(LongInterval)) return 0;
    ShowMessage("Error; the frame period " + DoubleText(period) +
                " could not be used for retiming: it must be a number of microseconds from 1 to below "
                "500000. The file was not retimed.");
    return -1;
}

int32_t RetimeTimestamps(std::vector<uint64_t>& timestamps, std::optional<double> nominalPeriod,
                         RetimingResult& result, ProgressPhase* phase) {
    result = RetimingResult{};
    if (nominalPeriod && CheckRetimingPeriod(*nominalPeriod) != 0) return -1;
    const Progress progress(phase, timestamps.size());
    double period = 1.0;  // used by nothing when no period is known
    bool periodKnown = true;
    if (nominalPeriod) {
        period = *nominalPeriod;
    } else if (const int64_t found = MedianFramePeriod(timestamps, progress); found > 0) {
        period = static_cast<double>(found);
    } else {
        periodKnown = false;
    }
    result.framePeriod = periodKnown ? period : NotANumber;
    if (timestamps.empty()) return 0;
    Retimer retimer(timestamps, period, periodKnown, progress);
    if (retimer.Run(result) != 0) return -1;
    progress.Done();
    return 0;
}

} // namespace orvandel

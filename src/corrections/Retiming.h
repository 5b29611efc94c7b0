// Retiming: every record on the recording's own frame clock.
//
// The records of a recording come from a frame clock whose period is nearly
// constant (it drifts slowly) and whose frames are stamped with a little
// jitter; some frames are missing (dropped), and the recording may pause.
// Retiming finds that clock and gives each record the time of its frame, so
// that a record ends up within the jitter of its true time, instead of on a
// grid that moves records by whole periods (smoothing).
//
// How:
// 1. The period to start from: the median of the positive intervals under
//    0.5 s weighted by their length (records crowded right behind others
//    cover no time), then the lower median of those from 0.5 to 1.5 times it,
//    in whole microseconds; or the period given.
// 2. Runs: the records between intervals of 0.5 s or more. Each run has its
//    own phase; a run of one record keeps its timestamp.
// 3. Frame numbers within a run: a record less than half a period after the
//    record before it (or at or before it) is crowded: it keeps its offset to
//    the record before (one after it, when it was at or before it), as the
//    field records that fields correction stamps 1 us after their frame do.
//    Every other record leads: its frame is that of the last leading record
//    plus the whole number of periods it lies after it (at least one).
// 4. The clock: the leading records' offsets from their run's start less
//    frame number x period, fitted in windows of 2 x 2048 leading records that
//    overlap by half (each window a curve of second degree in time, shared by
//    the runs in it, with an offset of each run's own). A record's time is
//    the blend of the two windows around it, weighted by how far it lies
//    towards each one's centre, so the clock follows a drifting period
//    smoothly; successive intervals stay whole multiples of the local period
//    to within the rounding.
// 5. A leading record's new timestamp is its run's first timestamp plus its
//    frame's fitted offset, rounded to the nearest microsecond (halves away
//    from zero); should that not be after the record before (only in records
//    no frame clock made), it is one after it.
//
// The rule needs a jitter under a quarter period: a frame then lies more than
// half a period after the frame before it, and its frame number is clear.
//
// Only IEEE double operations (no fused multiply-add, no library functions)
// in a fixed order: the result is the same on every machine.
// Working memory: a table of 500000 counts (2 MB) while the period is found,
// then three segments of leading records and two windows' sums (under
// 0.5 MB); the timestamps are read three times and written once, in place.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "corrections/RecordSmoothing.h"

namespace orvandel {

class ProgressPhase;

struct RetimingResult {
    // The fitted mean period (us): the new timestamps' span over the frames
    // they span, over the runs of two leading records or more; the period
    // started from when there is none; not a number when no period was given
    // and the recording has no interval to find one from.
    double framePeriod = 0.0;
    int64_t runs = 0;           // clock runs (split at intervals of 0.5 s or more)
    int64_t crowded = 0;        // records that kept their offset to the record before
    int64_t droppedFrames = 0;  // frames missing inside runs
    // The largest and mean |new - old| over every record, and how many moved
    // by more than half the period started from.
    SmoothingShift shift;
};

// 0 when retiming can start from the frame period `period` (a number of
// microseconds from 1 to below 500000), else -1 after one message.
int32_t CheckRetimingPeriod(double period);

// Gives `timestamps` (a recording's, in record order) their retimed values in
// place and fills `result`. `nominalPeriod`: the period to start from;
// otherwise it is found from the intervals. `phase` (may be null) moves from
// 0 to the record count. 0, or -1 after one message when it refuses (an
// unusable given period, a new timestamp outside 0 to 2^63 - 1); on -1 the
// vector may be partly changed and `result` is undefined.
int32_t RetimeTimestamps(std::vector<uint64_t>& timestamps, std::optional<double> nominalPeriod,
                         RetimingResult& result, ProgressPhase* phase);

} // namespace orvandel

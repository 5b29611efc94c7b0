// Record smoothing, with binning (RecordSmoothing) and without
// (RecordSmoothingNoBins): evenly spaced timestamps from a frame period that
// is calculated from the recording or given by the user.
//
// A run is refused, with a message and before any file is written, when the
// frame period cannot be used or a new timestamp would lie before time zero
// or outside 64 bits; a refused run leaves the frame period it was given as
// it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corrections/CorrectionStep.h"
#include "corrections/StepParameters.h"

namespace orvandel {

// The frame period smoothing calculates: the mean interval between successive
// timestamps, counting only intervals 0 <= d < 500000 (d as an unsigned
// wrapping difference, so a record earlier than its predecessor does not
// count). Not a number when none counts.
double CalculateFramePeriod(std::span<const uint64_t> timestamps);

// How far smoothing moved the timestamps.
using SmoothingShift = TimestampShift;

// Gives `timestamps` their smoothed values in place, with `period` (which
// the caller has checked where the grid needs it), and tallies the shift.
// 0, or -1 after the message of a refusal (the list is then partly changed).
// `phase` moves on for the binned grid.
int32_t SmoothTimestamps(std::vector<uint64_t>& timestamps, SmoothingGrid grid, double period, ProgressPhase* phase,
                         SmoothingShift* shift = nullptr);

// Both variants: one class, told its grid by the two below or by the
// parameters of a run.
class Smoothing : public CorrectionStep {
public:
    explicit Smoothing(SmoothingGrid grid);
    ~Smoothing() override;

    // Corrects one file on its own. `frameRate` is a frame period in
    // microseconds: the period to use when `overrideFrameRate` is true; on a
    // status of 0 it holds the period used. -1 when the input cannot be
    // opened, the run was refused (`frameRate` left as it was) or a file
    // operation failed after the period was set (`frameRate` holds it, no
    // new video file was left).
    int32_t ProcessFile(std::string fileName, double& frameRate, bool overrideFrameRate);

    // The period used, once the step got past its refusals, and how far the
    // timestamps moved.
    std::optional<double> FramePeriodUsed() const { return periodUsed; }
    const SmoothingShift& Shift() const { return shift; }

    int Variant() const override { return grid == SmoothingGrid::Binned ? 0 : 1; }
    bool Configure(const StepParameters& parameters) override;
    int32_t Check(const std::string& stepInput) override;
    int32_t Decide(Recording& recording, ProgressPhase* writingPhase) override;
    void Results(StepResult& result) const override;

private:
    SmoothingGrid grid;
    std::optional<double> givenPeriod;
    std::optional<double> periodUsed;
    SmoothingShift shift;
};

class RecordSmoothing final : public Smoothing {
public:
    RecordSmoothing() : Smoothing(SmoothingGrid::Binned) {}
};

class RecordSmoothingNoBins final : public Smoothing {
public:
    RecordSmoothingNoBins() : Smoothing(SmoothingGrid::Unbinned) {}
};

} // namespace orvandel

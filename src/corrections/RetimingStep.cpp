/*
 * Fits retiming into the step chain: Configure takes the given period, Check validates it, Decide
 * retimes the recording's timestamps in place under its own deciding phase, and Results copies the
 * decision's findings into the step result.
 */
#include "corrections/RetimingStep.h"

#include "platform/Progress.h"

namespace orvandel {

bool Retiming::Configure(const StepParameters& parameters) {
    if (!parameters.retiming) return false;
    nominalPeriod = parameters.retiming->framePeriod;
    return true;
}

int32_t Retiming::Check(const std::string&) {
    found.reset();
    return nominalPeriod ? CheckRetimingPeriod(*nominalPeriod) : 0;
}

int32_t Retiming::Decide(Recording& recording, ProgressPhase*) {
    // Cleared first and set only after RetimeTimestamps succeeds, so Results reports nothing after
    // a refused read or retiming.
    found.reset();
    if (recording.ReadOnce() != 0) return -1;
    std::vector<uint64_t>& timestamps = recording.Sequence().timestamps;
    ProgressPhase phase(Row().decidingCaption, static_cast<int32_t>(timestamps.size()));
    RetimingResult result;
    if (RetimeTimestamps(timestamps, nominalPeriod, result, &phase) != 0) return -1;
    found = result;
    return 0;
}

void Retiming::Results(StepResult& result) const {
    if (!found) return;
    result.framePeriod = found->framePeriod;
    result.shift = found->shift;
    result.clock = ClockFacts{found->runs, found->crowded, found->droppedFrames};
}

} // namespace orvandel

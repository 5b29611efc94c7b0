// Record order correction: makes the timestamps non-decreasing without
// moving, dropping or adding a record, and logs every replaced timestamp and
// its replacement in two event files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corrections/CorrectionStep.h"

namespace orvandel {

// Restamps each entry of `sequence` whose timestamp lies before that of the
// entry before it (wrapping difference read as signed) 1 after that entry's
// new timestamp. One change per entry restamped, in order.
void CorrectRecordOrder(RecordSequence& sequence, std::vector<Change>& restamped);

class RecordOrderCorrection final : public CorrectionStep {
public:
    RecordOrderCorrection() : CorrectionStep(StepKind::Order) {}

    // Corrects one file on its own: writes the new video file, then the
    // event file of original timestamps, then that of modified timestamps;
    // a failure stops the run there (the files completed before it stay).
    // 0, or -1 when the input cannot be opened or a step failed;
    // `outOfOrderCount` receives the number of restamped records.
    int32_t ProcessFile(std::string fileName, int32_t& outOfOrderCount);

    int32_t OutOfOrderFound() const { return static_cast<int32_t>(restamped.size()); }

    bool Configure(const StepParameters& parameters) override { return parameters.order.has_value(); }
    int32_t Check(const std::string&) override { return 0; }
    int32_t Decide(Recording& recording, ProgressPhase* writingPhase) override;
    const std::vector<Change>& Changes() const override { return restamped; }
    void Results(StepResult& result) const override;

private:
    std::vector<Change> restamped;
};

} // namespace orvandel

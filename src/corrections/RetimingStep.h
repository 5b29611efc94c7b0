// Retiming as a step of a run: the last step of a chain, in smoothing's
// place, giving every record the time of its frame on the recording's own
// frame clock (see Retiming.h). It writes one new video file and no event
// files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corrections/CorrectionStep.h"
#include "corrections/Retiming.h"

namespace orvandel {

class Retiming final : public CorrectionStep {
public:
    Retiming() : CorrectionStep(StepKind::Retiming) {}

    // The period to start from instead of finding one.
    void SetNominalPeriod(std::optional<double> period) { nominalPeriod = period; }
    // What the last decision found, once it got past its refusals.
    const std::optional<RetimingResult>& Found() const { return found; }

    bool Configure(const StepParameters& parameters) override;
    int32_t Check(const std::string& inputName) override;
    int32_t Decide(Recording& recording, ProgressPhase* writingPhase) override;
    void Results(StepResult& result) const override;

private:
    std::optional<double> nominalPeriod;
    std::optional<RetimingResult> found;
};

} // namespace orvandel

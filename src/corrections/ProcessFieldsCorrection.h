// Process fields correction: a record lying 2 to 100 records after another
// while its timestamp is exactly one field period later is moved to directly
// behind that record and restamped 1 microsecond after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corrections/CorrectionStep.h"

namespace orvandel {

// Moves each entry of `sequence` that lies 2 to 100 entries after an entry
// kept in its place, with a timestamp exactly `fieldPeriod` later (wrapping
// difference), to directly behind that entry, stamped 1 after it; the first
// such entry wins. One change per entry moved, in output order, with its new
// position.
void CorrectFields(RecordSequence& sequence, int64_t fieldPeriod, std::vector<Change>& moved);

class ProcessFieldsCorrection final : public CorrectionStep {
public:
    ProcessFieldsCorrection() : CorrectionStep(StepKind::Fields) {}

    // Corrects one file on its own. `framePeriod` is the field period
    // (16675 for NTSC, 20000 for PAL).
    int32_t ProcessFile(std::string fileName, int64_t framePeriod, int32_t& fieldsCorrected);

    void SetFieldPeriod(int64_t period) { fieldPeriod = period; }
    int32_t FieldsCorrected() const { return static_cast<int32_t>(moved.size()); }

    bool Configure(const StepParameters& parameters) override;
    int32_t Check(const std::string&) override { return 0; }
    int32_t Decide(Recording& recording, ProgressPhase* writingPhase) override;
    const std::vector<Change>& Changes() const override { return moved; }
    void Results(StepResult& result) const override;

private:
    int64_t fieldPeriod = NtscFieldPeriod;
    std::vector<Change> moved;
};

} // namespace orvandel

// Duplicate record removal: drops records that repeat the content of a
// recent earlier record under a new timestamp, and logs each one in an event
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corrections/CorrectionStep.h"

namespace orvandel {

// Removes from `sequence` every entry that follows the entry before it by
// less than `maxTimeInterval` microseconds (the difference read unsigned, so
// an entry stamped before its predecessor is not examined) and whose record
// equals, in every byte but the timestamp, the record of one of the
// `backtrackRecords` entries before it; the earliest such entry is the one it
// repeats. One change per entry removed, in sequence order. The search runs
// in pieces on both threads; `phase` moves on as it goes. 0, or -1 after the
// data file object's message when a record cannot be got.
int32_t RemoveDuplicates(RecordInput& input, RecordSequence& sequence, int32_t maxTimeInterval,
                         int32_t backtrackRecords, std::vector<Change>& removed, ProgressPhase* phase);

class DuplicateRemoval final : public CorrectionStep {
public:
    DuplicateRemoval() : CorrectionStep(StepKind::Duplicates) {}

    // Corrects one file on its own. 0 when the run completed; -1 when it
    // was refused (empty name, a parameter of 0 or less: nothing shown, no
    // name, parameter or result changed, no file written) or failed.
    int32_t ProcessFile(std::string fileName, int32_t maxTimeInterval, int32_t backtrackRecords,
                        int32_t& duplicatesFound);

    void SetParameters(const DuplicatesParameters& parameters) { this->parameters = parameters; }
    int32_t DuplicatesFound() const { return static_cast<int32_t>(removed.size()); }

    bool Configure(const StepParameters& parameters) override;
    int32_t Check(const std::string& stepInput) override;
    int32_t Decide(Recording& recording, ProgressPhase* writingPhase) override;
    const std::vector<Change>& Changes() const override { return removed; }
    void Results(StepResult& result) const override;

private:
    DuplicatesParameters parameters{5000, 120};
    std::vector<Change> removed;
};

} // namespace orvandel

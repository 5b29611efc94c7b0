/*
 * Maps JSON keys to step kinds and step kinds to the correction objects that carry them out.
 */
#include "corrections/Steps.h"

#include <memory>

#include "corrections/DuplicateRemoval.h"
#include "corrections/ProcessFieldsCorrection.h"
#include "corrections/RecordOrderCorrection.h"
#include "corrections/RecordSmoothing.h"
#include "corrections/RetimingStep.h"

namespace orvandel {

std::optional<StepKind> StepKindOfKey(const std::string& key) {
    // Scans the table in chain order; a key that no row has gives no kind, so callers must handle
    // nullopt.
    for (const StepRow& row : StepTable)
        if (key == row.key) return row.kind;
    return std::nullopt;
}

std::unique_ptr<CorrectionStep> MakeStep(StepKind kind) {
    switch (kind) {
    case StepKind::Duplicates: return std::make_unique<DuplicateRemoval>();
    case StepKind::Fields: return std::make_unique<ProcessFieldsCorrection>();
    case StepKind::Order: return std::make_unique<RecordOrderCorrection>();
    case StepKind::Smoothing: return std::make_unique<RecordSmoothing>();
    case StepKind::Retiming: return std::make_unique<Retiming>();
    }
    // Reached only for a value outside the enumerators, which yields null.
    return nullptr;
}

} // namespace orvandel

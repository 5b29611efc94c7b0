// Test helpers for runs of the chain: the steps to run, and what a run's
// result says of its steps.
#pragma once

#include <cstdint>
#include <vector>

#include "chain/ProcessingChain.h"

namespace orvandel::test {

// Duplicates, fields, order and smoothing with their defaults.
inline StepParameters FourSteps() {
    StepParameters steps;
    steps.duplicates = DuplicatesParameters{};
    steps.fields = FieldsParameters{};
    steps.order = OrderParameters{};
    steps.smoothing = SmoothingParameters{};
    return steps;
}

// The kinds of the steps that completed, in order.
inline std::vector<StepKind> CompletedSteps(const RunResult& result) {
    std::vector<StepKind> kinds;
    for (const StepResult& step : result.steps)
        if (step.completed) kinds.push_back(step.kind);
    return kinds;
}

// The count of the step of `kind`, or -1 when it did not decide.
inline int32_t CountOf(const RunResult& result, StepKind kind) {
    const StepResult* step = result.Find(kind);
    return step ? step->count : -1;
}

// The frame period of the step of `kind`, or 0 when it has none.
inline double PeriodOf(const RunResult& result, StepKind kind) {
    const StepResult* step = result.Find(kind);
    return step && step->framePeriod ? *step->framePeriod : 0.0;
}

} // namespace orvandel::test

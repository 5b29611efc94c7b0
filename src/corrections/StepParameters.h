// What a run asks of each step: one parameter set per step, present when
// the step is to run.
#pragma once

#include <cstdint>
#include <optional>

namespace orvandel {

// The video standard whose field period process fields correction looks for.
enum class FieldStandard { Ntsc, Pal };
inline constexpr int64_t NtscFieldPeriod = 16675;
inline constexpr int64_t PalFieldPeriod = 20000;
constexpr int64_t FieldPeriod(FieldStandard standard) {
    return standard == FieldStandard::Pal ? PalFieldPeriod : NtscFieldPeriod;
}

enum class SmoothingGrid {
    // Every record but the last on a grid of whole periods before the last.
    Binned,
    // A record moves only when it lies less than one period before the new
    // timestamp of the record after it.
    Unbinned,
};

struct DuplicatesParameters {
    int32_t maxTimeInterval = 10000;  // microseconds
    int32_t backtrackRecords = 120;
};

struct FieldsParameters {
    FieldStandard standard = FieldStandard::Ntsc;
};

struct OrderParameters {};

struct SmoothingParameters {
    SmoothingGrid grid = SmoothingGrid::Binned;
    // The frame period to use instead of calculating one.
    std::optional<double> framePeriod;
};

struct RetimingParameters {
    // The nominal period to start the fit from instead of finding one.
    std::optional<double> framePeriod;
};

// The steps of a run, each present when it is to run.
struct StepParameters {
    std::optional<DuplicatesParameters> duplicates;
    std::optional<FieldsParameters> fields;
    std::optional<OrderParameters> order;
    std::optional<SmoothingParameters> smoothing;
    std::optional<RetimingParameters> retiming;
};

} // namespace orvandel

// orvandel-cli info: what the data file layer sees in each file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "cli/CliArguments.h"

namespace orvandel::cli {

// Statistics of the signed intervals between successive timestamps.
struct IntervalStatistics {
    int64_t min = 0;
    int64_t median = 0;  // the lower middle value for an even count
    double mean = 0.0;
    int64_t max = 0;
    int64_t negative = 0;
    int64_t zero = 0;
    int64_t longCount = 0;  // 500 ms or longer
};

// Intervals t[i+1] - t[i], each taken in 64-bit two's-complement arithmetic
// and read as signed. Needs at least two timestamps.
IntervalStatistics ComputeIntervals(const std::vector<int64_t>& timestamps);

// Shows every file of `arguments` on `out`; ExitFailure when any could not be
// opened (the data file layer has said why on stderr).
int RunInfo(const CliArguments& arguments, std::ostream& out);

} // namespace orvandel::cli

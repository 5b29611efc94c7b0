// orvandel-cli info --check: what every correction would find in a recording,
// its gaps, and a verdict, from a dry run of the whole chain.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliArguments.h"

namespace orvandel::cli {

// The gaps of a recording, from its own timestamps and a frame period.
struct GapFacts {
    int64_t droppedGaps = 0;      // intervals of at least 1.5 frame periods
    int64_t framesMissing = 0;    // the frames those intervals leave out
    bool periodKnown = false;     // without a period, the two above are not known
    std::optional<int64_t> longestGap;        // the longest interval, in microseconds
    int64_t longestGapRecord = 0;             // the record after it
    std::optional<int64_t> largestBackwardJump;  // the most negative interval, as a size
    int64_t largestBackwardJumpRecord = 0;      // the record that jumps back
    int64_t first = 0, last = 0;  // the first and last timestamps
};

// Intervals t[i] - t[i-1], wrapping in 64 bits and read as signed. An interval
// d of at least 1.5 periods leaves out round(d / period) - 1 frames.
GapFacts FindGaps(const std::vector<uint64_t>& timestamps, double framePeriod);

// A duration in microseconds as h:mm:ss.ffffff ("-" before a negative one).
std::string FormatDuration(int64_t microseconds);

// Checks every file of `arguments` and shows it on `out`. ExitSuccess when
// every file is clean, ExitFailure when any needs a correction, ExitUsage
// when any could not be checked to the end.
int RunCheck(const CliArguments& arguments, std::ostream& out);

} // namespace orvandel::cli

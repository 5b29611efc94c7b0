// What `info --check` shows of a recording: what each step would find in a
// dry run of the whole chain, the frame period both ways and how far
// smoothing and retiming would move the records, the recording's gaps, and
// a verdict; as text and as one JSON line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "chain/ProcessingChain.h"
#include "intervals/IntervalStatistics.h"

namespace orvandel {

// What retiming would make of the recording as smoothing gets it.
struct ClockPreview {
    std::optional<double> framePeriod;  // the fitted period
    std::optional<uint64_t> largestShift;
};

struct CheckFacts {
    RunResult result;      // of the dry run
    GapFacts gaps;         // from the recording's own timestamps
    bool read = false;     // whether its timestamps could be read
    ClockPreview clock;
};

// "clean", or "needs: " and the keys of the steps that would change something.
std::string Verdict(const RunResult& result);

void WriteCheckText(std::ostream& out, const std::string& fileName, const CheckFacts& facts);
// Keys: file, complete, each completed step's, framePeriodFromClock and
// wouldShift (when smoothing completed), droppedFrames, longestGap,
// largestBackwardJump, firstTimestamp, lastTimestamp, duration (when read),
// verdict (when complete).
void WriteCheckJson(std::ostream& out, const std::string& fileName, const CheckFacts& facts);

} // namespace orvandel

// The processing chain: which corrections run, in which fixed order, with
// which parameters and file names. Each enabled step reads the video file the
// step before it wrote; the first non-zero status ends the chain. The window
// and the command line both run it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corrections/DuplicateRemoval.h"
#include "corrections/ProcessFieldsCorrection.h"
#include "corrections/RecordOrderCorrection.h"
#include "corrections/RecordSmoothing.h"

namespace orvandel {

enum class ChainStep { DuplicateRemoval, FieldsCorrection, OrderCorrection, Smoothing };

// Frame periods of the "Frame Rate" choice: index 1 is PAL, anything else NTSC.
inline constexpr int64_t NtscFramePeriod = 16675;
inline constexpr int64_t PalFramePeriod = 20000;
int64_t FramePeriodCode(int frameRateIndex);

struct ChainSettings {
    std::string inputFileName;
    bool performDuplicateRemoval = false;
    int32_t maxTimeInterval = 10000;
    int32_t backtrackRecords = 120;
    bool performFieldsCorrection = false;
    int frameRateIndex = 0;  // selected entry of the frame-rate list, -1 for none
    bool performOrderCorrection = false;
    bool performSmoothing = false;
    bool withoutBinning = false;
    bool overrideFrameRate = false;
};

// The result fields. A step writes its result here as the correction writes
// it, so a failed step may already have changed its field.
struct ChainResults {
    int32_t duplicatesFound = 0;
    int32_t fieldsCorrected = 0;
    int32_t outOfOrderFound = 0;
    double calculatedFrameRate = 0.0;  // input of smoothing when overridden
};

struct ChainOutcome {
    bool complete = true;                   // every enabled step returned 0
    std::vector<ChainStep> completedSteps;  // in order
    bool failed = false;
    ChainStep failedStep = ChainStep::DuplicateRemoval;  // valid when failed
    std::vector<std::string> outputs;       // files created or replaced, in order written
    std::string lastFileName;               // the file the last completed step wrote (or the input)
};

class ProcessingChain {
public:
    ChainOutcome Run(const ChainSettings& settings, ChainResults& results);

private:
    DuplicateRemoval duplicateRemoval;
    ProcessFieldsCorrection fieldsCorrection;
    RecordOrderCorrection orderCorrection;
    RecordSmoothing smoothing;
    RecordSmoothingNoBins smoothingNoBins;
};

} // namespace orvandel

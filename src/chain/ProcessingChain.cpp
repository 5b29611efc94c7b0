#include "chain/ProcessingChain.h"

namespace orvandel {

int64_t FramePeriodCode(int frameRateIndex) {
    return frameRateIndex == 1 ? PalFramePeriod : NtscFramePeriod;
}

namespace {

// Runs one step: records its outputs, and on success moves the current name on.
template <typename Correction, typename Call>
bool RunStep(ChainStep step, Correction& correction, Call call, std::string& currentFileName,
             ChainOutcome& outcome) {
    int32_t status = call();
    const auto& written = correction.GetWrittenFiles();
    outcome.outputs.insert(outcome.outputs.end(), written.begin(), written.end());
    if (status != 0) {
        outcome.complete = false;
        outcome.failed = true;
        outcome.failedStep = step;
        return false;
    }
    outcome.completedSteps.push_back(step);
    currentFileName = correction.GetNewVideoFileName();
    outcome.lastFileName = currentFileName;
    return true;
}

} // namespace

ChainOutcome ProcessingChain::Run(const ChainSettings& settings, ChainResults& results) {
    ChainOutcome outcome;
    std::string currentFileName = settings.inputFileName;
    outcome.lastFileName = currentFileName;

    if (settings.performDuplicateRemoval &&
        !RunStep(ChainStep::DuplicateRemoval, duplicateRemoval,
                 [&] {
                     return duplicateRemoval.ProcessFile(currentFileName, settings.maxTimeInterval,
                                                         settings.backtrackRecords,
                                                         results.duplicatesFound);
                 },
                 currentFileName, outcome))
        return outcome;

    if (settings.performFieldsCorrection &&
        !RunStep(ChainStep::FieldsCorrection, fieldsCorrection,
                 [&] {
                     return fieldsCorrection.ProcessFile(currentFileName,
                                                         FramePeriodCode(settings.frameRateIndex),
                                                         results.fieldsCorrected);
                 },
                 currentFileName, outcome))
        return outcome;

    if (settings.performOrderCorrection &&
        !RunStep(ChainStep::OrderCorrection, orderCorrection,
                 [&] { return orderCorrection.ProcessFile(currentFileName, results.outOfOrderFound); },
                 currentFileName, outcome))
        return outcome;

    if (settings.performSmoothing) {
        if (settings.withoutBinning)
            RunStep(ChainStep::Smoothing, smoothingNoBins,
                    [&] {
                        return smoothingNoBins.ProcessFile(currentFileName, results.calculatedFrameRate,
                                                           settings.overrideFrameRate);
                    },
                    currentFileName, outcome);
        else
            RunStep(ChainStep::Smoothing, smoothing,
                    [&] {
                        return smoothing.ProcessFile(currentFileName, results.calculatedFrameRate,
                                                     settings.overrideFrameRate);
                    },
                    currentFileName, outcome);
    }
    return outcome;
}

} // namespace orvandel

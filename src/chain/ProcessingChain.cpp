#include "chain/ProcessingChain.h"

#include <algorithm>

#include "corrections/OutputNames.h"

namespace orvandel {

int64_t FieldPeriod(FieldStandard standard) {
    return standard == FieldStandard::Pal ? PalFieldPeriod : NtscFieldPeriod;
}

bool ChainOutcome::Completed(ChainStep step) const {
    return std::find(completedSteps.begin(), completedSteps.end(), step) != completedSteps.end();
}

namespace {

// An enabled step, the name of the file it corrects (the video file of the
// step before it, or the chain's input) and its video file.
struct Planned {
    ChainStep id;
    CorrectionStep* step;
    std::string input;
    std::string video;
};

} // namespace

ChainOutcome ProcessingChain::Run(const ChainSettings& settings, ChainResults& results) {
    duplicateRemoval.SetParameters(settings.maxTimeInterval, settings.backtrackRecords);
    fieldsCorrection.SetParameters(FieldPeriod(settings.fieldStandard));
    Smoothing& smoothingStep = settings.withoutBinning ? static_cast<Smoothing&>(smoothingNoBins) : smoothing;
    smoothingStep.SetParameters(settings.framePeriod);

    std::vector<Planned> plan;
    std::string name = settings.inputFileName;
    const auto enable = [&](bool enabled, ChainStep id, CorrectionStep& step) {
        if (!enabled) return;
        std::string video = MakeOutputName(name, step.VideoSuffix());
        plan.push_back({id, &step, name, video});
        name = video;
    };
    enable(settings.performDuplicateRemoval, ChainStep::DuplicateRemoval, duplicateRemoval);
    enable(settings.performFieldsCorrection, ChainStep::FieldsCorrection, fieldsCorrection);
    enable(settings.performOrderCorrection, ChainStep::OrderCorrection, orderCorrection);
    enable(settings.performSmoothing, ChainStep::Smoothing, smoothingStep);

    ChainOutcome outcome;
    outcome.lastFileName = settings.inputFileName;
    // A step's result field changes once the step has decided.
    const auto storeResult = [&](const Planned& p) {
        if (p.step->Decided()) outcome.steps.push_back({p.id, {}});
        switch (p.id) {
        case ChainStep::DuplicateRemoval:
            if (duplicateRemoval.Decided()) results.duplicatesFound = duplicateRemoval.DuplicatesFound();
            break;
        case ChainStep::FieldsCorrection:
            results.fieldsCorrected = fieldsCorrection.Decided() ? fieldsCorrection.FieldsCorrected() : 0;
            break;
        case ChainStep::OrderCorrection:
            results.outOfOrderFound = orderCorrection.Decided() ? orderCorrection.OutOfOrderFound() : 0;
            break;
        case ChainStep::Smoothing:
            if (smoothingStep.FramePeriodUsed()) {
                results.framePeriod = *smoothingStep.FramePeriodUsed();
                results.shift = smoothingStep.Shift();
            }
            break;
        }
    };
    const auto fail = [&](const Planned& p) {
        outcome.status = ChainStatus::StepFailed;
        outcome.failedStep = p.id;
    };
    const auto complete = [&](const Planned& p) {
        outcome.completedSteps.push_back(p.id);
        outcome.lastFileName = p.video;
    };

    Recording recording(settings.inputFileName);
    recording.SetDigests(settings.digests);
    if (settings.onInputRead) recording.OnRead(settings.onInputRead);
    // What the input was, and which files each step wrote, whatever ended the run.
    const auto finish = [&]() -> ChainOutcome {
        if (recording.Input().IsOpen()) {
            RecordInput& input = recording.Input();
            outcome.input = {true, input.FileSize(), input.NumRecords(), input.HasHeader(), recording.InputDigest()};
        }
        return outcome;
    };
    // The files a step wrote go to its entry and to the list of outputs.
    const auto wrote = [&](const Planned& p, const std::vector<WrittenFile>& files) {
        for (const WrittenFile& file : files) outcome.outputs.push_back(file.name);
        for (ChainStepFiles& entry : outcome.steps)
            if (entry.step == p.id) entry.files.insert(entry.files.end(), files.begin(), files.end());
    };

    if (settings.writeMode == WriteMode::EveryStep) {
        for (const Planned& p : plan) {
            std::vector<WrittenFile> files;
            const int32_t status = RunStep(*p.step, recording, p.input, files);
            storeResult(p);
            wrote(p, files);
            if (status != 0) {
                fail(p);
                return finish();
            }
            complete(p);
        }
        return finish();
    }

    // Every step decides before anything is written; a step that decided
    // counts as complete unless writing its files fails. The last step's
    // video file is written in a phase over the records of that step's input.
    int32_t lastRange = 0;
    for (const Planned& p : plan) {
        const bool first = &p == &plan.front();
        lastRange = first ? 0 : recording.Count();
        const int32_t status = DecideStep(*p.step, recording, p.input);
        storeResult(p);
        if (status != 0) break;
        if (first) lastRange = recording.Input().NumRecords();
        complete(p);
    }
    if (settings.writeMode == WriteMode::DryRun) {
        for (size_t k = 0; k < outcome.completedSteps.size(); ++k) {
            const std::vector<std::string> names = StepOutputNames(*plan[k].step, plan[k].input);
            outcome.wouldWrite.insert(outcome.wouldWrite.end(), names.begin(), names.end());
        }
        outcome.lastFileName = settings.inputFileName;
        if (outcome.completedSteps.size() < plan.size()) fail(plan[outcome.completedSteps.size()]);
        return finish();
    }
    if (outcome.completedSteps.size() < plan.size()) {
        outcome.lastFileName = settings.inputFileName;
        fail(plan[outcome.completedSteps.size()]);
        return finish();
    }
    for (size_t k = 0; k < plan.size(); ++k) {
        const Planned& p = plan[k];
        const bool last = k + 1 == plan.size();
        const bool videoFirst = last && p.step->DecidesWhileWriting();
        std::vector<WrittenFile> files;
        const bool written = (!videoFirst || WriteStepVideo(*p.step, recording, p.input, lastRange, files) == 0) &&
                             WriteStepEvents(*p.step, recording, p.input, files) == 0 &&
                             (!last || videoFirst || WriteStepVideo(*p.step, recording, p.input, lastRange, files) == 0);
        wrote(p, files);
        if (!written) {
            // This step and the ones after it did not complete.
            outcome.completedSteps.resize(k);
            outcome.lastFileName = settings.inputFileName;
            fail(p);
            return finish();
        }
    }
    return finish();
}

} // namespace orvandel

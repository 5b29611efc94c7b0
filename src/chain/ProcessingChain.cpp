#include "chain/ProcessingChain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "datafile/Formats.h"
#include "platform/Message.h"
#include "platform/Paths.h"
#include "platform/Progress.h"

#include "corrections/OutputNames.h"
#include "corrections/RecordSequence.h"

namespace orvandel {

const StepResult* RunResult::Find(StepKind kind) const {
    for (const StepResult& step : steps)
        if (step.kind == kind) return &step;
    return nullptr;
}

bool RunResult::Completed(StepKind kind) const {
    const StepResult* step = Find(kind);
    return step && step->completed;
}

const StepVariant* RunResult::Failed() const {
    return status == ChainStatus::StepFailed && failedStep ? &VariantOf(*failedStep, failedVariant) : nullptr;
}

const char* WarningKey(WarningCode code) {
    switch (code) {
    case WarningCode::PartialRecord: return "partialRecord";
    case WarningCode::SmoothingShift: return "smoothingShift";
    case WarningCode::CrowdedRecords: return "crowdedRecords";
    }
    return "";
}

namespace {

// A shift is worth a warning beyond this many frame periods: every smoothed
// file moves records by up to one period, by design.
constexpr double ShiftWarningPeriods = 1.5;
// Retiming keeps crowded records where they are; more than this share of
// them says the frame clock does not describe the recording well.
constexpr double CrowdedWarningShare = 0.01;

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The warnings a run's input and results call for.
void AddWarnings(RunResult& result) {
    const InputFacts& input = result.input;
    if (input.opened) {
        const uint64_t whole = (input.hasHeader ? static_cast<uint64_t>(HeaderSize) : 0) +
                               static_cast<uint64_t>(input.records) * VideoRecordSize;
        // The data file layer said so when it opened the input, in these words.
        if (input.size > whole)
            result.warnings.push_back(
                {WarningCode::PartialRecord,
                 FormatMessage("Corrupt file - incomplete record encountered: Record size in bytes:", VideoRecordSize),
                 true});
    }
    for (const StepResult& step : result.steps) {
        if (step.kind == StepKind::Smoothing && step.framePeriod && step.shift && std::isfinite(*step.framePeriod) &&
            *step.framePeriod > 0 && static_cast<double>(step.shift->largest) > ShiftWarningPeriods * *step.framePeriod)
            result.warnings.push_back(
                {WarningCode::SmoothingShift,
                 "smoothing moved a record by " + std::to_string(step.shift->largest) + " us, " +
                     Fixed(static_cast<double>(step.shift->largest) / *step.framePeriod, 1) +
                     " frame periods; retiming keeps each record within the jitter of its time"});
        if (step.kind == StepKind::Retiming && step.clock && input.records > 0 &&
            static_cast<double>(step.clock->crowded) > CrowdedWarningShare * input.records)
            result.warnings.push_back(
                {WarningCode::CrowdedRecords,
                 "retiming kept " + std::to_string(step.clock->crowded) + " records (" +
                     Fixed(100.0 * static_cast<double>(step.clock->crowded) / input.records, 1) +
                     " % of the records) off the frame clock, crowded at their offsets to the records before them"});
    }
}

} // namespace

ProcessingChain::ProcessingChain() {
    for (const StepRow& row : StepTable) corrections[static_cast<size_t>(row.kind)] = MakeStep(row.kind);
}

ProcessingChain::~ProcessingChain() = default;

// One run of the chain: its plan, its recording and what it found so far.
class ProcessingChain::Pass {
public:
    Pass(ProcessingChain& chain, const ChainSettings& settings) : recording(settings.inputFileName) {
        recording.SetDigests(settings.digests);
        if (settings.onInputRead) recording.OnRead(settings.onInputRead);
        result.lastFileName = settings.inputFileName;
        input = settings.inputFileName;
        beforeStep = settings.beforeStep;
        // The steps of the run in table order, each reading the video file of
        // the one before it.
        outputFolder = settings.outputFolder;
        std::string name = OutputNameBase(settings.inputFileName, settings.outputFolder);
        namesFit = LeavesRoomForSuffix(settings.inputFileName);
        for (auto& correction : chain.corrections) {
            if (!correction || !correction->Configure(settings.steps)) continue;
            std::string video = StepVideoName(*correction, name);
            plan.push_back({correction.get(), name, video});
            name = video;
        }
    }

    RunResult EveryStep() {
        if (!NamesFit() || !FolderReady(false)) return Fail(plan.front());
        for (const Planned& p : plan) {
            Before(p);
            pending.clear();
            const int32_t status = RunStep(*p.step, recording, p.input, pending);
            Decided(p);
            Wrote(p, pending);
            if (status != 0) return Fail(p);
            Complete(p);
        }
        return Finish();
    }

    RunResult FinalOnly() {
        if (!NamesFit() || !FolderReady(false)) return Fail(plan.front());
        const int32_t lastRange = DecideAll();
        result.lastFileName = input;
        if (completed < plan.size()) return Fail(plan[completed]);
        // Every step decided; each counts as complete unless writing its
        // files fails. The last step's video file is written in a phase over
        // the records of that step's input.
        for (size_t k = 0; k < plan.size(); ++k) {
            const Planned& p = plan[k];
            const bool last = k + 1 == plan.size();
            const bool videoFirst = last && p.step->DecidesWhileWriting();
            writingFrom = k;
            pending.clear();
            const bool written =
                (!videoFirst || WriteStepVideo(*p.step, recording, p.input, lastRange, pending) == 0) &&
                WriteStepEvents(*p.step, recording, p.input, pending) == 0 &&
                (!last || videoFirst || WriteStepVideo(*p.step, recording, p.input, lastRange, pending) == 0);
            Wrote(p, pending);
            if (!written) {
                // This step and the ones after it did not complete.
                for (size_t later = k; later < plan.size(); ++later) MarkCompleted(plan[later], false);
                return Fail(p);
            }
        }
        result.lastFileName = plan.empty() ? input : plan.back().video;
        return Finish();
    }

    RunResult DryRun() {
        if (!NamesFit() || !FolderReady(true)) return Fail(plan.front());
        DecideAll();
        result.lastFileName = input;
        // Each file a full run writes could be created, as a full run would
        // find when it creates it.
        const std::string existing = outputFolder.empty() || InspectPath(outputFolder).exists
                                         ? std::string()
                                         : NearestExistingFolder(outputFolder);
        for (size_t k = 0; k < completed; ++k) {
            if (CheckStepOutputs(*plan[k].step, plan[k].input, result.wouldWrite, existing) != 0) {
                for (size_t later = k; later < plan.size(); ++later) MarkCompleted(plan[later], false);
                return Fail(plan[k]);
            }
        }
        if (completed < plan.size()) return Fail(plan[completed]);
        return Finish();
    }

    // The run was cancelled in a phase: the files the step under way
    // completed before it (event files written before its video file) stay
    // with the others; that step and the ones after it did not complete.
    RunResult Cancelled() {
        for (const WrittenFile& file : pending) result.outputs.push_back(file.name);
        pending.clear();
        // Final only: the steps from the one being written on did not complete.
        if (writingFrom)
            for (size_t later = *writingFrom; later < plan.size(); ++later) MarkCompleted(plan[later], false);
        result.status = ChainStatus::Cancelled;
        return Finish();
    }

private:
    struct Planned {
        CorrectionStep* step;
        std::string input;  // the file it corrects: the video file of the step before it, or the chain's input
        std::string video;
    };

    // Output names are the input's name less 4 bytes and a suffix: an input
    // whose last component has 4 bytes or fewer would have its outputs
    // named outside its folder, so it is refused before anything is read.
    bool NamesFit() {
        if (namesFit || plan.empty()) return true;
        ShowMessage("Error; no output file name can be made from " + input +
                    ": the name of the file must be longer than the 4 bytes that each step replaces with its "
                    "suffix (as it replaces \".qvt\"). Nothing was written.");
        return false;
    }

    // The output folder is there before anything is written: made when it
    // is missing, or, in a dry run, found to be makeable.
    bool FolderReady(bool dry) {
        if (outputFolder.empty() || plan.empty()) return true;
        const int error = dry ? CheckFoldersCreatable(outputFolder) : CreateFolders(outputFolder);
        if (error == 0) return true;
        const std::string text = "Error; the output folder " + outputFolder + " could not be created, Error = ";
        ReportOsError(text.c_str(), error, outputFolder);
        return false;
    }

    static std::string NearestExistingFolder(std::string folder) {
        for (int depth = 0; depth < 4096 && !InspectPath(folder).exists; ++depth) {
            const std::string parent = FolderOfPath(folder);
            if (parent == folder) break;
            folder = parent;
        }
        return folder;
    }

    // Every step decides in turn until one refuses or fails. Returns the
    // record count of the last step's input.
    int32_t DecideAll() {
        int32_t lastRange = 0;
        for (const Planned& p : plan) {
            const bool first = &p == &plan.front();
            lastRange = first ? 0 : recording.Count();
            Before(p);
            const int32_t status = DecideStep(*p.step, recording, p.input);
            Decided(p);
            if (status != 0) break;
            if (first) lastRange = recording.Input().NumRecords();
            Complete(p);
        }
        return lastRange;
    }

    void Before(const Planned& p) {
        if (beforeStep && recording.Read()) beforeStep(p.step->Kind(), recording.Sequence());
    }

    // A step that got as far as deciding gets its result.
    void Decided(const Planned& p) {
        if (!p.step->Decided()) return;
        StepResult step;
        step.kind = p.step->Kind();
        step.variant = p.step->Variant();
        p.step->Results(step);
        result.steps.push_back(std::move(step));
    }
    StepResult* ResultOf(const Planned& p) {
        for (StepResult& step : result.steps)
            if (step.kind == p.step->Kind()) return &step;
        return nullptr;
    }
    // The files a step wrote go to its result and to the list of outputs.
    void Wrote(const Planned& p, const std::vector<WrittenFile>& files) {
        for (const WrittenFile& file : files) result.outputs.push_back(file.name);
        if (StepResult* step = ResultOf(p)) step->files.insert(step->files.end(), files.begin(), files.end());
    }
    void MarkCompleted(const Planned& p, bool done) {
        if (StepResult* step = ResultOf(p)) step->completed = done;
    }
    void Complete(const Planned& p) {
        MarkCompleted(p, true);
        ++completed;
        result.lastFileName = p.video;
    }
    RunResult Fail(const Planned& p) {
        result.status = ChainStatus::StepFailed;
        result.failedStep = p.step->Kind();
        result.failedVariant = p.step->Variant();
        return Finish();
    }
    // What the input was, whatever ended the run.
    RunResult Finish() {
        if (recording.Input().IsOpen()) {
            RecordInput& opened = recording.Input();
            result.input = {true, opened.FileSize(), opened.NumRecords(), opened.HasHeader(),
                            recording.InputDigest()};
        }
        AddWarnings(result);
        return std::move(result);
    }

    std::string input;
    std::string outputFolder;
    std::function<void(StepKind, const RecordSequence&)> beforeStep;
    bool namesFit = true;
    std::vector<Planned> plan;
    Recording recording;
    size_t completed = 0;  // steps of the plan that completed, from the first
    // The files the step being written has completed so far.
    std::vector<WrittenFile> pending;
    std::optional<size_t> writingFrom;  // final only: the step whose files are being written
    RunResult result;
};

std::vector<std::string> ProcessingChain::OutputNames(const ChainSettings& settings) {
    std::vector<std::string> names;
    if (!LeavesRoomForSuffix(settings.inputFileName)) return names;
    std::vector<std::pair<std::unique_ptr<CorrectionStep>, std::string>> plan;
    std::string name = OutputNameBase(settings.inputFileName, settings.outputFolder);
    for (const StepRow& row : StepTable) {
        std::unique_ptr<CorrectionStep> step = MakeStep(row.kind);
        if (!step || !step->Configure(settings.steps)) continue;
        const std::string video = StepVideoName(*step, name);
        plan.emplace_back(std::move(step), name);
        name = video;
    }
    for (size_t k = 0; k < plan.size(); ++k) {
        const auto& [step, stepInput] = plan[k];
        // Final only: the event files of every step and the last video file.
        const bool last = k + 1 == plan.size();
        for (const std::string& file : StepOutputNames(*step, stepInput))
            if (settings.writeMode != WriteMode::FinalOnly || last || file != StepVideoName(*step, stepInput))
                names.push_back(file);
    }
    return names;
}

RunResult ProcessingChain::Run(const ChainSettings& settings) {
    Pass pass(*this, settings);
    try {
        switch (settings.writeMode) {
        case WriteMode::EveryStep: return pass.EveryStep();
        case WriteMode::FinalOnly: return pass.FinalOnly();
        case WriteMode::DryRun: return pass.DryRun();
        }
        return pass.EveryStep();
    } catch (const RunCancelled&) {
        return pass.Cancelled();
    }
}

} // namespace orvandel

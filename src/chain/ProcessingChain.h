// The processing chain: which corrections run, in which fixed order, with
// which parameters and file names. The window and the command line both run
// it, and both read what it did from one result.
//
// Only the chain's input is opened. Each step of the run corrects the
// sequence the step before it left (see RecordSequence), so it sees the
// records the step before it wrote, and its output names pile up: with every
// step, run.qvt gives run_DupRem.qvt, run_DupRem_PrcFields.qvt, and so on.
// What is written depends on the write mode:
//
// - every step (the default): each step decides and writes its files before
//   the next one runs;
// - final only: every step decides first, then the event files of every
//   step and the last step's video file are written, under the names a full
//   run gives them; a refusal before writing leaves nothing written;
// - dry run: every step decides and nothing is written, not even a
//   temporary file.
//
// The first step that refuses or fails ends the chain: nothing later is
// written, the files completed before stay and are listed. A run cancelled
// through its progress (RunCancelled, Progress.h) ends the same way at the
// phase step it was in: the file being written is abandoned, the files
// completed before stay and are listed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corrections/CorrectionStep.h"
#include "corrections/StepParameters.h"
#include "corrections/Steps.h"

namespace orvandel {

enum class WriteMode { EveryStep, FinalOnly, DryRun };

struct ChainSettings {
    std::string inputFileName;
    WriteMode writeMode = WriteMode::EveryStep;
    // The digests of the input and of every file written, for a report.
    bool digests = false;
    // The steps to run, each with its parameters.
    StepParameters steps;
    // Where the output files go; empty: beside the input. Their names are
    // made as beside the input, from the input's last component.
    std::string outputFolder;
    // Called with the input's own timestamps once they are read, before any
    // step changes them.
    std::function<void(const RecordSequence&)> onInputRead;
    // Called before a step decides with the sequence the steps before it
    // left, once the input has been read.
    std::function<void(StepKind, const RecordSequence&)> beforeStep;
};

enum class ChainStatus {
    Complete,     // every step of the run ran to its end
    StepFailed,   // `failedStep` refused or failed
    Interrupted,  // something escaped the chain (set by its caller)
    Cancelled,    // the user stopped the run (see RunCancelled)
};

// The chain's input, once it was opened.
struct InputFacts {
    bool opened = false;
    uint64_t size = 0;
    int32_t records = 0;
    bool hasHeader = false;
    std::string sha256;  // when digests were asked for
};

// Something a run did that a careful user wants to know of, though the run
// completed: a closed list, each with a code that scripts can test.
enum class WarningCode {
    PartialRecord,   // a trailing piece of the input shorter than a record was ignored
    SmoothingShift,  // smoothing moved a record by more than 1.5 frame periods
    CrowdedRecords,  // retiming found over 1 % of the records crowded
};
struct Warning {
    WarningCode code;
    std::string message;
    // Whether the message was shown while the run went on (the data file
    // layer says so of a trailing piece as it opens the input).
    bool shown = false;
};
// "partialRecord", "smoothingShift", "crowdedRecords".
const char* WarningKey(WarningCode code);

// What a run did.
struct RunResult {
    ChainStatus status = ChainStatus::Complete;
    std::optional<StepKind> failedStep;  // with StepFailed
    int failedVariant = 0;
    InputFacts input;
    // Every step that got as far as deciding, in order, with its results
    // and the files it wrote.
    std::vector<StepResult> steps;
    std::vector<std::string> outputs;     // files created or replaced, in the order written
    std::vector<std::string> wouldWrite;  // dry run: what a full run writes, in its order
    std::string lastFileName;  // the video file of the last completed step (or the input)
    std::vector<Warning> warnings;

    bool Complete() const { return status == ChainStatus::Complete; }
    // The result of the step of `kind`, when it decided.
    const StepResult* Find(StepKind kind) const;
    // Whether the step of `kind` ran to its end.
    bool Completed(StepKind kind) const;
    // The row of the step that failed (with StepFailed).
    const StepVariant* Failed() const;
};

class ProcessingChain {
public:
    ProcessingChain();
    ~ProcessingChain();
    ProcessingChain(const ProcessingChain&) = delete;
    ProcessingChain& operator=(const ProcessingChain&) = delete;

    RunResult Run(const ChainSettings& settings);

    // The files a run of `settings` writes when everything goes well, in
    // the order written (for a dry run: those a full run writes); none for
    // an input whose outputs cannot be named.
    static std::vector<std::string> OutputNames(const ChainSettings& settings);

private:
    class Pass;

    // The correction objects, one per kind, made with the chain and reused
    // by every run.
    std::array<std::unique_ptr<CorrectionStep>, StepKindCount> corrections;
};

} // namespace orvandel

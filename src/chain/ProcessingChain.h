// The processing chain: which corrections run, in which fixed order, with
// which parameters and file names. The window and the command line both run
// it.
//
// Only the chain's input is opened. Each enabled step corrects the sequence
// the step before it left (see RecordSequence), so it sees the records the
// step before it wrote, and its output names pile up: with every step, run.qvt
// gives run_DupRem.qvt, run_DupRem_PrcFields.qvt, and so on. What is written
// depends on the write mode:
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
// written, the files completed before stay and are listed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corrections/DuplicateRemoval.h"
#include "corrections/ProcessFieldsCorrection.h"
#include "corrections/RecordOrderCorrection.h"
#include "corrections/RecordSmoothing.h"

namespace orvandel {

enum class ChainStep { DuplicateRemoval, FieldsCorrection, OrderCorrection, Smoothing };

// The video standard whose field period process fields correction looks for.
enum class FieldStandard { Ntsc, Pal };
inline constexpr int64_t NtscFieldPeriod = 16675;
inline constexpr int64_t PalFieldPeriod = 20000;
int64_t FieldPeriod(FieldStandard standard);

enum class WriteMode { EveryStep, FinalOnly, DryRun };

struct ChainSettings {
    std::string inputFileName;
    bool performDuplicateRemoval = false;
    int32_t maxTimeInterval = 10000;
    int32_t backtrackRecords = 120;
    bool performFieldsCorrection = false;
    FieldStandard fieldStandard = FieldStandard::Ntsc;
    bool performOrderCorrection = false;
    bool performSmoothing = false;
    bool withoutBinning = false;
    // The frame period smoothing uses instead of calculating its own.
    std::optional<double> framePeriod;
    WriteMode writeMode = WriteMode::EveryStep;
    // The digests of the input and of every file written, for a report.
    bool digests = false;
    // Called with the input's own timestamps once they are read, before any
    // step changes them.
    std::function<void(const RecordSequence&)> onInputRead;
};

// The result fields. A step writes its result here once it has decided, so a
// step that then fails writing may already have changed its field; the
// fields of steps that did not decide keep their values.
struct ChainResults {
    int32_t duplicatesFound = 0;
    int32_t fieldsCorrected = 0;
    int32_t outOfOrderFound = 0;
    double framePeriod = 0.0;  // the period smoothing used
    SmoothingShift shift;      // how far smoothing moved the timestamps
};

enum class ChainStatus {
    Complete,     // every enabled step ran to its end
    StepFailed,   // `failedStep` refused or failed
    Interrupted,  // something escaped the chain (set by its caller)
};

// The chain's input, once it was opened.
struct ChainInput {
    bool opened = false;
    uint64_t size = 0;
    int32_t records = 0;
    bool hasHeader = false;
    std::string sha256;  // when digests were asked for
};

// A step that got as far as deciding, and the files it wrote.
struct ChainStepFiles {
    ChainStep step;
    std::vector<WrittenFile> files;
};

struct ChainOutcome {
    ChainStatus status = ChainStatus::Complete;
    ChainStep failedStep = ChainStep::DuplicateRemoval;  // valid for StepFailed
    std::vector<ChainStep> completedSteps;               // in order
    std::vector<std::string> outputs;                    // files created or replaced, in the order written
    std::vector<std::string> wouldWrite;                 // dry run: what a full run writes, in its order
    std::string lastFileName;  // the video file of the last completed step (or the input)
    ChainInput input;
    std::vector<ChainStepFiles> steps;  // in order

    bool Complete() const { return status == ChainStatus::Complete; }
    bool Completed(ChainStep step) const;
};

class ProcessingChain {
public:
    ChainOutcome Run(const ChainSettings& settings, ChainResults& results);

    // The changes the steps of the last run made (empty for a step that did
    // not run).
    const DuplicateRemoval& Duplicates() const { return duplicateRemoval; }
    const ProcessFieldsCorrection& Fields() const { return fieldsCorrection; }
    const RecordOrderCorrection& Order() const { return orderCorrection; }

private:
    DuplicateRemoval duplicateRemoval;
    ProcessFieldsCorrection fieldsCorrection;
    RecordOrderCorrection orderCorrection;
    RecordSmoothing smoothing;
    RecordSmoothingNoBins smoothingNoBins;
};

} // namespace orvandel

// A correction as a step of a run. Each correction decides, on the
// recording's sequence, what it keeps, moves and restamps, and keeps its
// results (counts, the changes it made, the frame period); the writers then
// turn the sequence and the changes into files. So a run can decide every
// step before it writes anything, or write only some of the files, and the
// bytes written are the same whichever files are written.
//
// A step writes its event files before its video file, except for a
// correction that decides while its video file is being written (fields and
// order correction, in one phase), which writes its video file first.
//
// What a step is called, what it writes and the texts it shows come from its
// row of the table of steps (Steps.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corrections/RecordSequence.h"
#include "corrections/StepParameters.h"
#include "corrections/Steps.h"

namespace orvandel {

class ProgressPhase;

class CorrectionStep {
public:
    virtual ~CorrectionStep() = default;
    CorrectionStep(const CorrectionStep&) = delete;
    CorrectionStep& operator=(const CorrectionStep&) = delete;

    StepKind Kind() const { return kind; }
    const StepRow& Row() const { return StepOf(kind); }
    // The variant the step runs as (smoothing: its grid).
    virtual int Variant() const { return 0; }
    const StepVariant& VariantRow() const { return VariantOf(kind, Variant()); }

    // Takes the step's parameters from `parameters`; false when the run does
    // not include the step.
    virtual bool Configure(const StepParameters& parameters) = 0;
    // The step's refusals that need no input (a parameter it cannot use, the
    // name of the file the run reads): 0, or -1 after its message, if it
    // gives one.
    virtual int32_t Check(const std::string& inputName) = 0;
    // Decides on the recording's sequence, changing it in place, and keeps
    // the results. A correction that decides while its video file is written
    // gets that phase in `writingPhase`; the others show their own phases and
    // get nullptr. 0, or -1 after a message.
    virtual int32_t Decide(Recording& recording, ProgressPhase* writingPhase) = 0;
    bool DecidesWhileWriting() const { return Row().decidesWhileWriting; }
    // The changes of the last decision, in the order made (none for a step
    // that changes every timestamp).
    virtual const std::vector<Change>& Changes() const;
    // The results of the last decision, into `result` (whose kind and
    // variant are set).
    virtual void Results(StepResult& result) const = 0;

    // Whether the last run of the step got as far as deciding (its results
    // are then those of that run).
    bool Decided() const { return decided; }

    // The name of the file the design's callers ask for after a run on its
    // own, and the files that run completed, in the order written.
    std::string GetNewVideoFileName() const { return videoFileName; }
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

protected:
    explicit CorrectionStep(StepKind kind) : kind(kind) {}
    // A correction's ProcessFile, after taking its parameters: derives the
    // video file's name and runs the whole step on `fileName` alone. 0 or -1.
    int32_t RunOnFile(const std::string& fileName);
    // For a call refused before it starts: it completed no file.
    void ForgetWrittenFiles() { writtenFiles.clear(); }

private:
    friend int32_t RunStep(CorrectionStep&, Recording&, const std::string&, std::vector<WrittenFile>&);
    friend int32_t DecideStep(CorrectionStep&, Recording&, const std::string&);
    // Its refusals, the input opened, then `decided` set. 0 or -1.
    int32_t Prepare(Recording& recording, const std::string& stepInput);

    StepKind kind;
    bool decided = false;
    std::string videoFileName;
    std::vector<std::string> writtenFiles;
};

// A new correction object of `kind`, as a run's step.
std::unique_ptr<CorrectionStep> MakeStep(StepKind kind);

// The name of the video file a step writes for `stepInput` (the name of the
// file it corrects).
std::string StepVideoName(const CorrectionStep& step, const std::string& stepInput);
// The files a step writes for `stepInput`, in the order it writes them.
std::vector<std::string> StepOutputNames(const CorrectionStep& step, const std::string& stepInput);

// What a dry run checks of the step's files for `stepInput`, in the order a
// full run writes them: that each could be created (see CheckCreatable),
// the name's folder being `folder` or, when that does not exist yet,
// looked at in `existingFolder`. 0, or -1 after the message the writer
// would give for the first that could not; the names before it go to
// `creatable`.
int32_t CheckStepOutputs(const CorrectionStep& step, const std::string& stepInput, std::vector<std::string>& creatable,
                         const std::string& existingFolder = {});

// The whole step, deciding and writing: its refusals, the input opened if it
// is not yet, the decision, then its files in order; a file that cannot be
// written ends the step. 0 or -1; every failure has been reported once, and
// the files completed are in `written`.
int32_t RunStep(CorrectionStep& step, Recording& recording, const std::string& stepInput,
                std::vector<WrittenFile>& written);

// The step's refusals, the input opened if it is not yet, and the decision,
// in the phases the step shows; nothing is written. 0 or -1.
int32_t DecideStep(CorrectionStep& step, Recording& recording, const std::string& stepInput);

// The step's event files, in order. 0 or -1 (the first failure ends it).
int32_t WriteStepEvents(const CorrectionStep& step, Recording& recording, const std::string& stepInput,
                        std::vector<WrittenFile>& written);
// The step's video file from the sequence, in the step's writing phase over
// `range` records (the count of the step's input). 0 or -1.
int32_t WriteStepVideo(const CorrectionStep& step, Recording& recording, const std::string& stepInput, int32_t range,
                       std::vector<WrittenFile>& written);

} // namespace orvandel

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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corrections/EventFileWriter.h"
#include "corrections/RecordSequence.h"

namespace orvandel {

class ProgressPhase;

// An event file of a step: its suffix, its texts, and the event of each change.
struct EventFileSpec {
    const char* suffix;
    EventFileTexts texts;
    const std::vector<Change>* changes;
    Event (*eventOf)(const Change& change);
};

class CorrectionStep {
public:
    virtual ~CorrectionStep() = default;

    // The step's refusals that need no input (a parameter it cannot use):
    // 0, or -1 after its message, if it gives one.
    virtual int32_t Check(const std::string& stepInput) = 0;
    // Decides on the recording's sequence, changing it in place, and keeps
    // the results. A correction that decides while its video file is written
    // gets that phase in `writingPhase`; the others show their own phases and
    // get nullptr. 0, or -1 after a message.
    virtual int32_t Decide(Recording& recording, ProgressPhase* writingPhase) = 0;
    virtual bool DecidesWhileWriting() const { return false; }

    virtual const char* VideoSuffix() const = 0;
    virtual const char* WritingCaption() const = 0;
    virtual const char* VideoWriteFailure() const = 0;
    // The event files, in the order written.
    virtual std::vector<EventFileSpec> EventFiles() const { return {}; }

    // Whether the last run of the step got as far as deciding (its results
    // are then those of that run).
    bool Decided() const { return decided; }

private:
    friend int32_t RunStep(CorrectionStep&, Recording&, const std::string&, std::vector<WrittenFile>&);
    friend int32_t DecideStep(CorrectionStep&, Recording&, const std::string&);
    // Its refusals, the input opened, then `decided` set. 0 or -1.
    int32_t Prepare(Recording& recording, const std::string& stepInput);

    bool decided = false;
};

// The files a step writes for `stepInput` (the name of the file it
// corrects), in the order it writes them.
std::vector<std::string> StepOutputNames(const CorrectionStep& step, const std::string& stepInput);

// The whole step, deciding and writing: its refusals, the input opened if it
// is not yet, the decision, then its files in order; a file that cannot be
// written ends the step. 0 or -1; every failure has been reported once, and
// the files completed are in `written`.
int32_t RunStep(CorrectionStep& step, Recording& recording, const std::string& stepInput,
                std::vector<WrittenFile>& written);

// RunStep on `fileName` alone, as a correction's ProcessFile runs it; the
// names of the files completed go to `written`.
int32_t RunStepOnFile(CorrectionStep& step, const std::string& fileName, std::vector<std::string>& written);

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

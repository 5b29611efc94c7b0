/*
 * Runs a correction step from start to end: Prepare applies the step's refusals and opens the
 * input, Decide changes the recording's sequence in place, and the writers turn that sequence and
 * the step's changes into event and video files. Every output name comes from the step's input
 * name and the suffixes in its table rows. A step whose row says it decides while writing has its
 * video writer opened first, and deciding and writing share one progress phase. Any other step
 * decides first, then writes its event files, then its video. A decision counts only if the input
 * is unchanged since it was opened.
 */
#include "corrections/CorrectionStep.h"

#include "corrections/OutputNames.h"
#include "corrections/VideoFileWriter.h"
#include "platform/Message.h"
#include "platform/Paths.h"
#include "platform/Progress.h"

namespace orvandel {

const std::vector<Change>& CorrectionStep::Changes() const {
    // The static lives for the whole program, so the returned reference never dangles; a step
    // using this default gets event files of 0 records.
    static const std::vector<Change> none;
    return none;
}

std::string StepVideoName(const CorrectionStep& step, const std::string& stepInput) {
    return MakeOutputName(stepInput, step.VariantRow().videoSuffix);
}

std::vector<std::string> StepOutputNames(const CorrectionStep& step, const std::string& stepInput) {
    std::vector<std::string> names;
    const std::string video = StepVideoName(step, stepInput);
    // The name order follows RunStep. With two event rows it is video, event 0, event 1 for a step
    // that decides while writing, and event 0, event 1, video otherwise.
    if (step.DecidesWhileWriting()) names.push_back(video);
    const StepRow& row = step.Row();
    for (int k = 0; k < row.eventCount; ++k) names.push_back(MakeOutputName(stepInput, row.events[k].suffix));
    if (!step.DecidesWhileWriting()) names.push_back(video);
    return names;
}

int32_t CheckStepOutputs(const CorrectionStep& step, const std::string& stepInput, std::vector<std::string>& creatable,
                         const std::string& existingFolder) {
    const StepRow& row = step.Row();
    for (const std::string& name : StepOutputNames(step, stepInput)) {
        // With an existing folder, only the last component is looked up there, because the name's
        // own folder may not exist yet.
        const std::string looked = existingFolder.empty() ? name : JoinPath(existingFolder, LastPathComponent(name));
        if (const int error = CheckCreatable(looked); error != 0) {
            // The message the writer gives when it cannot create the file.
            std::string text = VideoCreateFailureText;
            // An event file's name takes its row's open-failure text, as WriteEventFile would show
            // it; any other name keeps the video text.
            for (int k = 0; k < row.eventCount; ++k)
                if (name == MakeOutputName(stepInput, row.events[k].suffix))
                    text = std::string(row.events[k].texts.openFailure) + " Error = ";
            ReportOsError(text.c_str(), error, name);
            // The first failure ends the check, so `creatable` holds only the names checked before
            // it.
            return -1;
        }
        creatable.push_back(name);
    }
    return 0;
}

int32_t WriteStepEvents(const CorrectionStep& step, Recording& recording, const std::string& stepInput,
                        std::vector<WrittenFile>& written) {
    const StepRow& row = step.Row();
    const std::vector<Change>& changes = step.Changes();
    for (int k = 0; k < row.eventCount; ++k) {
        const EventFileRow& events = row.events[k];
        const auto eventOf = events.eventOf;
        // Event n of every event file comes from change n through that row's eventOf, so each file
        // gets exactly one record per change.
        if (WriteEventFile(MakeOutputName(stepInput, events.suffix), changes.size(),
                           [&](size_t n) { return eventOf(changes[n]); }, events.texts, recording.Digests(),
                           written) != 0)
            return -1;
    }
    return 0;
}

int32_t WriteStepVideo(const CorrectionStep& step, Recording& recording, const std::string& stepInput, int32_t range,
                       std::vector<WrittenFile>& written) {
    return WriteVideoFile(recording.Input(), recording.Sequence(), StepVideoName(step, stepInput),
                          step.Row().writingCaption, range, step.VariantRow().videoWriteFailure, recording.Digests(),
                          written);
}

int32_t CorrectionStep::Prepare(Recording& recording, const std::string&) {
    // Cleared first, so a refusal or a failed open leaves Decided() false and no results of an
    // earlier run are read as current.
    decided = false;
    // The refusals look at the file the run reads; the step's own input name
    // may lie in an output folder.
    if (Check(recording.FileName()) != 0 || recording.Open() != 0) return -1;
    // Set before Decide runs, so Decided() stays true even when the decision or a later write
    // fails.
    decided = true;
    return 0;
}

namespace {

// A decision rests on what was read from the input; it stands only if the
// input is still as it was opened.
int32_t Decided(int32_t status, Recording& recording) {
    if (status != 0) return status;
    return recording.Input().ReportIfChanged() ? -1 : 0;
}

} // namespace

int32_t DecideStep(CorrectionStep& step, Recording& recording, const std::string& stepInput) {
    if (step.Prepare(recording, stepInput) != 0) return -1;
    if (!step.DecidesWhileWriting()) return Decided(step.Decide(recording, nullptr), recording);
    // Only steps that decide while writing get a phase from here; the others show their own phases
    // inside Decide.
    ProgressPhase phase(step.Row().writingCaption, recording.Count());
    return Decided(step.Decide(recording, &phase), recording);
}

int32_t RunStep(CorrectionStep& step, Recording& recording, const std::string& stepInput,
                std::vector<WrittenFile>& written) {
    if (step.Prepare(recording, stepInput) != 0) return -1;
    // Taken before Decide, which may shrink the sequence, so the writing phase spans the records
    // of the step's input.
    const int32_t range = recording.Count();
    if (!step.DecidesWhileWriting()) {
        if (Decided(step.Decide(recording, nullptr), recording) != 0 ||
            WriteStepEvents(step, recording, stepInput, written) != 0)
            return -1;
        return WriteStepVideo(step, recording, stepInput, range, written);
    }
    // The video file is created first; the step decides and its records are
    // written in one phase.
    VideoFileWriter writer(step.VariantRow().videoWriteFailure);
    // Because the video file is created before deciding, a file that cannot be created ends the
    // step before any decision is made.
    if (writer.Open(StepVideoName(step, stepInput), recording.Input(), recording.Digests()) != 0) return -1;
    {
        ProgressPhase phase(step.Row().writingCaption, range);
        if (Decided(step.Decide(recording, &phase), recording) != 0) return -1;
        if (writer.Write(recording.Input(), recording.Sequence(), &phase) != 0) return -1;
    }
    // Close runs after the phase has ended; in this path the event files come after the video.
    if (writer.Close(written) != 0) return -1;
    return WriteStepEvents(step, recording, stepInput, written);
}

int32_t CorrectionStep::RunOnFile(const std::string& fileName) {
    // Set before the run, so the name is there even when the run fails.
    videoFileName = StepVideoName(*this, fileName);
    writtenFiles.clear();
    Recording recording(fileName);
    std::vector<WrittenFile> files;
    const int32_t status = RunStep(*this, recording, fileName, files);
    // Only the names are kept, including files completed before a failure.
    for (const WrittenFile& file : files) writtenFiles.push_back(file.name);
    return status;
}

} // namespace orvandel

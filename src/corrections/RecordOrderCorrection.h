// Record order correction: makes the timestamps non-decreasing without
// moving, dropping or adding a record, and logs every replaced timestamp and
// its replacement in two event files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corrections/CorrectionStep.h"

namespace orvandel {

// Restamps each entry of `sequence` whose timestamp lies before that of the
// entry before it (wrapping difference read as signed) 1 after that entry's
// new timestamp. One change per entry restamped, in order.
void CorrectRecordOrder(RecordSequence& sequence, std::vector<Change>& restamped);

class RecordOrderCorrection final : public CorrectionStep {
public:
    RecordOrderCorrection();
    ~RecordOrderCorrection() override;

    // Corrects one file on its own: writes the new video file, then the
    // event file of original timestamps, then that of modified timestamps;
    // a failure stops the run there (the files completed before it stay).
    // 0, or -1 when the input cannot be opened or a step failed;
    // `outOfOrderCount` receives the number of restamped records.
    int32_t ProcessFile(std::string fileName, int32_t& outOfOrderCount);
    std::string GetNewVideoFileName() const { return videoFileName; }
    // Files the last run completed, in the order written.
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

    // As a step of a chain.
    int32_t OutOfOrderFound() const { return static_cast<int32_t>(restamped.size()); }
    const std::vector<Change>& Changes() const { return restamped; }

    int32_t Check(const std::string&) override { return 0; }
    int32_t Decide(Recording& recording, ProgressPhase* writingPhase) override;
    bool DecidesWhileWriting() const override { return true; }
    const char* VideoSuffix() const override;
    const char* WritingCaption() const override;
    const char* VideoWriteFailure() const override;
    std::vector<EventFileSpec> EventFiles() const override;

private:
    std::string videoFileName;
    std::vector<Change> restamped;
    std::vector<std::string> writtenFiles;
};

} // namespace orvandel

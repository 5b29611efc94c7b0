// Process fields correction: a record lying 2 to 100 records after another
// while its timestamp is exactly one field period later is moved to directly
// behind that record and restamped 1 microsecond after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corrections/CorrectionStep.h"

namespace orvandel {

// Moves each entry of `sequence` that lies 2 to 100 entries after an entry
// kept in its place, with a timestamp exactly `fieldPeriod` later (wrapping
// difference), to directly behind that entry, stamped 1 after it; the first
// such entry wins. One change per entry moved, in output order, with its new
// position.
void CorrectFields(RecordSequence& sequence, int64_t fieldPeriod, std::vector<Change>& moved);

class ProcessFieldsCorrection final : public CorrectionStep {
public:
    ProcessFieldsCorrection();
    ~ProcessFieldsCorrection() override;

    // Corrects one file on its own. `framePeriod` is the field period
    // (16675 for NTSC, 20000 for PAL).
    int32_t ProcessFile(std::string fileName, int64_t framePeriod, int32_t& fieldsCorrected);
    std::string GetNewVideoFileName() const { return videoFileName; }
    const std::vector<std::string>& GetWrittenFiles() const { return writtenFiles; }

    // As a step of a chain.
    void SetParameters(int64_t fieldPeriod) { this->fieldPeriod = fieldPeriod; }
    int32_t FieldsCorrected() const { return static_cast<int32_t>(moved.size()); }
    const std::vector<Change>& Changes() const { return moved; }

    int32_t Check(const std::string&) override { return 0; }
    int32_t Decide(Recording& recording, ProgressPhase* writingPhase) override;
    bool DecidesWhileWriting() const override { return true; }
    const char* VideoSuffix() const override;
    const char* WritingCaption() const override;
    const char* VideoWriteFailure() const override;

private:
    int64_t fieldPeriod = 16675;
    std::string videoFileName;
    std::vector<Change> moved;
    std::vector<std::string> writtenFiles;
};

} // namespace orvandel

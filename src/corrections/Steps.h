// The table of steps: every correction a run can chain, in the order they
// run, with what the rest of the system needs to know of it: its key in
// JSON, reports and change logs, its title, the suffixes of the files it
// writes, its progress captions and its failure texts. Whatever lists the
// steps (the chain, the summaries, the reports, the window) loops over this
// table; a step's own logic lives in its correction unit.
//
// A kind may come in variants that differ only in title, video suffix and
// write-failure text: smoothing with binning (variant 0) and without
// (variant 1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corrections/EventFileWriter.h"
#include "corrections/RecordSequence.h"
#include "corrections/WrittenFile.h"

namespace orvandel {

// In chain order. Smoothing and retiming both end a chain; a run takes one
// of them.
enum class StepKind { Duplicates, Fields, Order, Smoothing, Retiming };

// What differs between the variants of a kind.
struct StepVariant {
    const char* title;
    const char* videoSuffix;
    const char* videoWriteFailure;  // introduces the OS error code of a failed block
};

// An event file of a step: its suffix, its texts, and the event each change gives.
struct EventFileRow {
    const char* suffix;
    EventFileTexts texts;
    Event (*eventOf)(const Change& change);
};

struct StepRow {
    StepKind kind;
    const char* key;  // in JSON, reports and change logs
    std::array<StepVariant, 2> variants;
    int variantCount;
    // The phase in which the step decides, when it has one of its own;
    // nullptr for a step that decides while its video file is written, in
    // the writing phase.
    const char* decidingCaption;
    const char* writingCaption;
    std::array<EventFileRow, 2> events;
    int eventCount;
    bool decidesWhileWriting;
};

// File name suffixes.
inline constexpr char DuplicateVideoSuffix[] = "_DupRem.qvt";
inline constexpr char DuplicateEventSuffix[] = "_DupEV.qev";
inline constexpr char FieldsVideoSuffix[] = "_PrcFields.qvt";
inline constexpr char OrderVideoSuffix[] = "_OrdCor.qvt";
inline constexpr char OrderOriginalEventSuffix[] = "_OrdCorEvOg.qev";
inline constexpr char OrderModifiedEventSuffix[] = "_OrdCorEvMod.qev";
inline constexpr char SmoothedVideoSuffix[] = "_Smoothed.qvt";
inline constexpr char SmoothedNoBinsVideoSuffix[] = "_SmoothedNoBins.qvt";
inline constexpr char RetimedVideoSuffix[] = "_Retimed.qvt";

inline constexpr StepRow StepTable[] = {
    {StepKind::Duplicates,
     "duplicates",
     {{{"Duplicate Record Removal", DuplicateVideoSuffix,
        "Error Writing File in WriteNewVideoFile() in the DuplicateRemoval class, Error = "}}},
     1,
     "Duplicate Record Removal - Phase 1 of 2 - Searching for duplicates",
     "Duplicate Record Removal - Phase 2 of 2 - Writing new Video File",
     {{{DuplicateEventSuffix,
        {"Duplicate Event for time ",
         "Error; Event file could not be opened for writing in WriteEventFileForDuplicates().",
         "Error Writing Event File in WriteEventFileForDuplicates(), Error = "},
        [](const Change& c) { return Event{c.oldTimestamp, c.relatedTimestamp}; }}}},
     1,
     false},
    {StepKind::Fields,
     "fields",
     {{{"Process Fields Correction", FieldsVideoSuffix,
        "Error Writing File in WriteRecord() in the ProcessFieldsCorrection class , Error = "}}},
     1,
     nullptr,
     "Process Fields Correction - Phase 1 of 1",
     {},
     0,
     true},
    {StepKind::Order,
     "order",
     {{{"Record Order Correction", OrderVideoSuffix,
        "Error Writing File in WriteRecord() in the RecordOrderCorrection class, Error = "}}},
     1,
     nullptr,
     "Record Order Correction - Phase 1 of 1",
     {{{OrderOriginalEventSuffix,
        {"Original Timestamp that was modified Event for time ",
         "Error; Event file could not be opened for writing in WriteEventFileOriginalTS().",
         "Error Writing Event File in WriteEventFileOriginalTS(), Error = "},
        [](const Change& c) { return Event{c.oldTimestamp, c.oldTimestamp}; }},
       {OrderModifiedEventSuffix,
        {"Modified Timestamp Event for time ",
         "Error; Event file could not be opened for writing in WriteEventFileModifiedTS().",
         "Error Writing Event File in WriteEventFileModifiedTS(), Error = "},
        [](const Change& c) { return Event{c.newTimestamp, c.newTimestamp}; }}}},
     2,
     true},
    {StepKind::Smoothing,
     "smoothing",
     {{{"Record Smoothing", SmoothedVideoSuffix,
        "Error Writing File in WriteNewVideoFile() in the RecordSmoothing class, Error = "},
       {"Record Smoothing Without Binning", SmoothedNoBinsVideoSuffix,
        "Error Writing File in WriteNewVideoFile() in the RecordSmoothingNoBins class, Error = "}}},
     2,
     "Record Smoothing- Phase 1 of 2 - Computing Modified Timestamp List",
     "Record Smoothing - Phase 2 of 2 - Writing new Video File",
     {},
     0,
     false},
    {StepKind::Retiming,
     "retiming",
     {{{"Retiming", RetimedVideoSuffix, "Error Writing File in WriteNewVideoFile() in the Retiming class, Error = "}}},
     1,
     "Retiming - Phase 1 of 2 - Fitting the Frame Clock",
     "Retiming - Phase 2 of 2 - Writing new Video File",
     {},
     0,
     false},
};
inline constexpr size_t StepKindCount = std::size(StepTable);

constexpr const StepRow& StepOf(StepKind kind) { return StepTable[static_cast<size_t>(kind)]; }
constexpr const StepVariant& VariantOf(StepKind kind, int variant) {
    const StepRow& row = StepOf(kind);
    return row.variants[static_cast<size_t>(variant >= 0 && variant < row.variantCount ? variant : 0)];
}
// The kind whose key is `key`, if any.
std::optional<StepKind> StepKindOfKey(const std::string& key);

static_assert([] {
    for (size_t i = 0; i < StepKindCount; ++i)
        if (static_cast<size_t>(StepTable[i].kind) != i) return false;
    return true;
}(), "the table lists the kinds in their order");

// How far a step moved the timestamps: the largest and the mean absolute
// change (over every record), and how many moved by more than half a period.
struct TimestampShift {
    uint64_t largest = 0;
    double mean = 0.0;
    int64_t beyondHalfPeriod = 0;
};

// What retiming found of the recording's frame clock.
struct ClockFacts {
    int64_t runs = 0;           // stretches of the clock, split at gaps of half a second or more
    int64_t crowded = 0;        // records that kept their offset to the record before
    int64_t droppedFrames = 0;  // frames missing inside the runs
};

// What one step of a run found and wrote. A step that got as far as
// deciding has one; its results are those of its decision, also when it
// then failed to write.
struct StepResult {
    StepKind kind = StepKind::Duplicates;
    int variant = 0;
    bool completed = false;  // decided, and every file it was to write was written
    // Duplicates found, fields corrected, records out of order.
    int32_t count = 0;
    // Smoothing and retiming: the frame period used (not a number when
    // smoothing found none), and how far the timestamps moved.
    std::optional<double> framePeriod;
    std::optional<TimestampShift> shift;
    std::optional<ClockFacts> clock;  // retiming
    std::vector<Change> changes;      // in the order made; none for smoothing and retiming
    std::vector<WrittenFile> files;   // in the order written

    const StepVariant& Variant() const { return VariantOf(kind, variant); }
    const StepRow& Row() const { return StepOf(kind); }
};

} // namespace orvandel

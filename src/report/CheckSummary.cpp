/*
 * Writes the check summary of a recording in two forms built from the same facts: WriteCheckText
 * as aligned label and value lines, WriteCheckJson as one JSON object on one line. Both go over
 * the dry run's steps in order and let each completed step's report add its own lines or keys.
 * They then add the frame clock comparison when smoothing completed, the gap facts when the
 * timestamps were read, and the verdict only when the run completed.
 */
#include "report/CheckSummary.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include <nlohmann/json.hpp>

#include "datafile/Formats.h"
#include "report/Format.h"
#include "report/StepReports.h"

namespace orvandel {

namespace {

using json = nlohmann::ordered_json;

// From the first to the last timestamp, wrapping in 64 bits.
int64_t Duration(const GapFacts& gaps) {
    return static_cast<int64_t>(TimestampDifference(static_cast<uint64_t>(gaps.last), static_cast<uint64_t>(gaps.first)));
}

// A shift in the unit that reads best: "180 us", "12.5 ms", "1.07 s".
std::string FormatShift(uint64_t microseconds) {
    char text[64];
    // Seconds from 1000000 up, milliseconds from 1000 up; below that, whole microseconds with no
    // rounding.
    if (microseconds >= 1000000)
        std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(microseconds) / 1e6);
    else if (microseconds >= 1000)
        std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(microseconds) / 1e3);
    else
        std::snprintf(text, sizeof text, "%llu us", static_cast<unsigned long long>(microseconds));
    return text;
}

std::string FormatTenth(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Null when the run has no step of this kind or that step did not complete, so callers test a
// single pointer.
const StepResult* CompletedStep(const RunResult& result, StepKind kind) {
    const StepResult* step = result.Find(kind);
    return step && step->completed ? step : nullptr;
}

} // namespace

std::string Verdict(const RunResult& result) {
    std::string needs;
    for (const StepResult& step : result.steps) {
        // Only steps whose report counts toward the verdict and that found something are named, in
        // the run's step order; with none the result is "clean".
        if (!ReportOf(step.kind).inVerdict || step.count == 0) continue;
        needs += needs.empty() ? "needs: " : ", ";
        needs += step.Row().key;
    }
    return needs.empty() ? "clean" : needs;
}

void WriteCheckText(std::ostream& out, const std::string& fileName, const CheckFacts& facts) {
    const RunResult& result = facts.result;
    const GapFacts& gaps = facts.gaps;
    const bool read = facts.read;
    const ClockPreview& clock = facts.clock;
    out << fileName << "\n";
    std::vector<SummaryLine> lines;
    for (const StepResult& step : result.steps) {
        if (!step.completed) continue;
        // With a frame period from the clock, smoothing's usual check lines give way to the
        // comparison below, where a smoothing step with no period of its own shows 0.0; otherwise
        // every step writes its own lines.
        if (step.kind != StepKind::Smoothing || !clock.framePeriod) {
            ReportOf(step.kind).checkLines(step, lines);
            continue;
        }
        // The period both ways, and how far each way would move records.
        lines.emplace_back("frame period (us):", FormatTenth(*clock.framePeriod) + " from the frame clock; " +
                                                     FormatTenth(step.framePeriod.value_or(0.0)) +
                                                     " as smoothing computes it");
        // The timing line needs both shifts; if either is unknown it is left out rather than
        // printed as zero.
        if (step.shift && clock.largestShift)
            lines.emplace_back("timing:", "smoothing would move records by up to " + FormatShift(step.shift->largest) +
                                              "; retiming by up to " + FormatShift(*clock.largestShift));
    }
    for (const auto& [label, value] : lines) {
        std::string padded = label;
        // Labels are padded to 23 columns with at least one space: "frame period (us):" has 18
        // characters and gets 5 spaces, so values start at the same column as the fixed lines
        // below.
        padded.resize(std::max<size_t>(padded.size() + 1, 23), ' ');
        out << "  " << padded << value << "\n";
    }
    // Gap lines are written only when the recording's timestamps could be read; the step lines
    // above do not depend on it.
    if (read) {
        if (gaps.periodKnown)
            out << "  dropped frames:        " << gaps.framesMissing << " in " << gaps.droppedGaps
                << " gaps of 1.5 frame periods or more\n";
        else
            out << "  dropped frames:        unknown (no frame period)\n";
        if (gaps.longestGap)
            out << "  longest gap:           " << *gaps.longestGap << " us, before record " << gaps.longestGapRecord
                << "\n";
        if (gaps.largestBackwardJump)
            out << "  largest backward jump: " << *gaps.largestBackwardJump << " us, at record "
                << gaps.largestBackwardJumpRecord << "\n";
        else
            out << "  largest backward jump: none\n";
        out << "  duration:              " << FormatDuration(Duration(gaps)) << "\n";
    }
    if (result.Complete()) out << "  " << Verdict(result) << "\n";
}

void WriteCheckJson(std::ostream& out, const std::string& fileName, const CheckFacts& facts) {
    const RunResult& result = facts.result;
    const GapFacts& gaps = facts.gaps;
    const bool read = facts.read;
    const ClockPreview& clock = facts.clock;
    json line;
    line["file"] = fileName;
    line["complete"] = result.Complete();
    for (const StepResult& step : result.steps)
        if (step.completed) ReportOf(step.kind).jsonKeys(step, line);
    if (const StepResult* smoothing = CompletedStep(result, StepKind::Smoothing)) {
        // Unknown values become JSON null instead of being left out, so the same keys appear
        // whenever smoothing completed; JsonNumber also turns a non-finite period into null.
        line["framePeriodFromClock"] = clock.framePeriod ? JsonNumber(*clock.framePeriod) : json(nullptr);
        line["wouldShift"] = {{"smoothing", smoothing->shift ? json(smoothing->shift->largest) : json(nullptr)},
                              {"retiming", clock.largestShift ? json(*clock.largestShift) : json(nullptr)}};
    }
    if (read) {
        // droppedFrames is null without a known frame period, as the text form says "unknown".
        line["droppedFrames"] = gaps.periodKnown ? json{{"gaps", gaps.droppedGaps}, {"framesMissing", gaps.framesMissing}}
                                                 : json(nullptr);
        line["longestGap"] = gaps.longestGap ? json{{"microseconds", *gaps.longestGap}, {"record", gaps.longestGapRecord}}
                                             : json(nullptr);
        line["largestBackwardJump"] =
            gaps.largestBackwardJump
                ? json{{"microseconds", *gaps.largestBackwardJump}, {"record", gaps.largestBackwardJumpRecord}}
                : json(nullptr);
        line["firstTimestamp"] = gaps.first;
        line["lastTimestamp"] = gaps.last;
        // duration is the same formatted text as in the text form, not a count of microseconds.
        line["duration"] = FormatDuration(Duration(gaps));
    }
    if (result.Complete()) line["verdict"] = Verdict(result);
    out << JsonLine(line);
}


} // namespace orvandel

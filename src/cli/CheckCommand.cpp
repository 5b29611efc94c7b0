#include "cli/CheckCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "chain/ProcessingChain.h"
#include "corrections/Retiming.h"
#include "cli/CliMessages.h"
#include "cli/FileBatch.h"
#include "datafile/Formats.h"
#include "intervals/IntervalStatistics.h"
#include "report/Choices.h"
#include "report/Format.h"
#include "report/StepReports.h"

namespace orvandel::cli {

namespace {

using json = nlohmann::ordered_json;

// From the first to the last timestamp, wrapping in 64 bits.
int64_t Duration(const GapFacts& gaps) {
    return static_cast<int64_t>(TimestampDifference(static_cast<uint64_t>(gaps.last), static_cast<uint64_t>(gaps.first)));
}

// What retiming would make of the recording as smoothing gets it.
struct ClockPreview {
    std::optional<double> framePeriod;  // the fitted period
    std::optional<uint64_t> largestShift;
};

// A shift in the unit that reads best: "180 us", "12.5 ms", "1.07 s".
std::string FormatShift(uint64_t microseconds) {
    char text[64];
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

const StepResult* CompletedStep(const RunResult& result, StepKind kind) {
    const StepResult* step = result.Find(kind);
    return step && step->completed ? step : nullptr;
}

// "clean", or "needs: " and the steps that would change something.
std::string Verdict(const RunResult& result) {
    std::string needs;
    for (const StepResult& step : result.steps) {
        if (!ReportOf(step.kind).inVerdict || step.count == 0) continue;
        needs += needs.empty() ? "needs: " : ", ";
        needs += step.Row().key;
    }
    return needs.empty() ? "clean" : needs;
}

void WriteText(std::ostream& out, const std::string& fileName, const RunResult& result, const GapFacts& gaps,
               bool read, const ClockPreview& clock) {
    out << fileName << "\n";
    std::vector<SummaryLine> lines;
    for (const StepResult& step : result.steps) {
        if (!step.completed) continue;
        if (step.kind != StepKind::Smoothing || !clock.framePeriod) {
            ReportOf(step.kind).checkLines(step, lines);
            continue;
        }
        // The period both ways, and how far each way would move records.
        lines.emplace_back("frame period (us):", FormatTenth(*clock.framePeriod) + " from the frame clock; " +
                                                     FormatTenth(step.framePeriod.value_or(0.0)) +
                                                     " as smoothing computes it");
        if (step.shift && clock.largestShift)
            lines.emplace_back("timing:", "smoothing would move records by up to " + FormatShift(step.shift->largest) +
                                              "; retiming by up to " + FormatShift(*clock.largestShift));
    }
    for (const auto& [label, value] : lines) {
        std::string padded = label;
        padded.resize(std::max<size_t>(padded.size() + 1, 23), ' ');
        out << "  " << padded << value << "\n";
    }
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

void WriteJson(std::ostream& out, const std::string& fileName, const RunResult& result, const GapFacts& gaps,
               bool read, const ClockPreview& clock) {
    json line;
    line["file"] = fileName;
    line["complete"] = result.Complete();
    for (const StepResult& step : result.steps)
        if (step.completed) ReportOf(step.kind).jsonKeys(step, line);
    if (const StepResult* smoothing = CompletedStep(result, StepKind::Smoothing)) {
        line["framePeriodFromClock"] = clock.framePeriod ? JsonNumber(*clock.framePeriod) : json(nullptr);
        line["wouldShift"] = {{"smoothing", smoothing->shift ? json(smoothing->shift->largest) : json(nullptr)},
                              {"retiming", clock.largestShift ? json(*clock.largestShift) : json(nullptr)}};
    }
    if (read) {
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
        line["duration"] = FormatDuration(Duration(gaps));
    }
    if (result.Complete()) line["verdict"] = Verdict(result);
    out << JsonLine(line);
}

} // namespace

int RunCheck(const CliArguments& arguments, std::ostream& out) {
    // As diff does: 0 when every file is clean, 1 when any needs a
    // correction, 2 when any could not be checked.
    bool needs = false, unchecked = false;
    MessageSink& lines = *CurrentMessageSink();
    ProcessingChain chain;
    // Every step, as a dry run.
    RunChoices choices = arguments.process.run;
    choices.removeDuplicates = choices.fields = choices.order = choices.smooth = true;
    choices.dryRun = true;
    for (const std::string& fileName : arguments.files) {
        NamedMessageSink named(lines, fileName);
        ScopedMessageSink installed(named);
        ChainSettings settings = SettingsFor(choices, fileName);
        // The recording's own timestamps, before any step changes them.
        std::vector<uint64_t> timestamps;
        bool read = false;
        settings.onInputRead = [&](const RecordSequence& sequence) {
            timestamps = sequence.timestamps;
            read = true;
        };
        // Retiming in smoothing's place, on a copy of what smoothing gets.
        ClockPreview clock;
        settings.beforeStep = [&](StepKind kind, const RecordSequence& sequence) {
            if (kind != StepKind::Smoothing) return;
            std::vector<uint64_t> retimed = sequence.timestamps;
            RetimingResult found;
            if (RetimeTimestamps(retimed, std::nullopt, found, nullptr) != 0) return;
            if (std::isfinite(found.framePeriod)) clock.framePeriod = found.framePeriod;
            clock.largestShift = found.shift.largest;
        };
        const RunResult result = chain.Run(settings);
        const StepResult* smoothing = result.Find(StepKind::Smoothing);
        const double period = smoothing && smoothing->completed && smoothing->framePeriod
                                  ? *smoothing->framePeriod
                                  : std::numeric_limits<double>::quiet_NaN();
        const GapFacts gaps = FindGaps(timestamps, period);
        if (!result.Complete())
            unchecked = true;
        else if (Verdict(result) != "clean")
            needs = true;
        if (arguments.json)
            WriteJson(out, fileName, result, gaps, read, clock);
        else
            WriteText(out, fileName, result, gaps, read, clock);
        out.flush();
    }
    return unchecked ? ExitUsage : needs ? ExitFailure : ExitSuccess;
}

} // namespace orvandel::cli

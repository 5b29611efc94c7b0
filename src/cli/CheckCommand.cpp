#include "cli/CheckCommand.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "chain/ProcessingChain.h"
#include "cli/ProcessCommand.h"
#include "datafile/Formats.h"
#include "intervals/IntervalStatistics.h"

namespace orvandel::cli {

namespace {

using json = nlohmann::ordered_json;

std::string FormatPeriod(double period) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", period);
    return text;
}

// From the first to the last timestamp, wrapping in 64 bits.
int64_t Duration(const GapFacts& gaps) {
    return static_cast<int64_t>(TimestampDifference(static_cast<uint64_t>(gaps.last), static_cast<uint64_t>(gaps.first)));
}

// "clean", or "needs: " and the steps that would change something.
std::string Verdict(const ChainResults& results) {
    std::string needs;
    const auto add = [&](int32_t count, const char* step) {
        if (count == 0) return;
        needs += needs.empty() ? "needs: " : ", ";
        needs += step;
    };
    add(results.duplicatesFound, "duplicates");
    add(results.fieldsCorrected, "fields");
    add(results.outOfOrderFound, "order");
    return needs.empty() ? "clean" : needs;
}

void WriteText(std::ostream& out, const std::string& fileName, const ChainOutcome& outcome,
               const ChainResults& results, const GapFacts& gaps, bool read) {
    out << fileName << "\n";
    if (outcome.Completed(ChainStep::DuplicateRemoval))
        out << "  duplicates:            " << results.duplicatesFound << "\n";
    if (outcome.Completed(ChainStep::FieldsCorrection))
        out << "  fields to move:        " << results.fieldsCorrected << "\n";
    if (outcome.Completed(ChainStep::OrderCorrection))
        out << "  out of order:          " << results.outOfOrderFound << "\n";
    if (outcome.Completed(ChainStep::Smoothing))
        out << "  frame period (us):     " << FormatPeriod(results.framePeriod) << "\n";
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
    if (outcome.Complete()) out << "  " << Verdict(results) << "\n";
}

void WriteJson(std::ostream& out, const std::string& fileName, const ChainOutcome& outcome,
               const ChainResults& results, const GapFacts& gaps, bool read) {
    json line;
    line["file"] = fileName;
    line["complete"] = outcome.Complete();
    if (outcome.Completed(ChainStep::DuplicateRemoval)) line["duplicatesFound"] = results.duplicatesFound;
    if (outcome.Completed(ChainStep::FieldsCorrection)) line["fieldsCorrected"] = results.fieldsCorrected;
    if (outcome.Completed(ChainStep::OrderCorrection)) line["outOfOrderFound"] = results.outOfOrderFound;
    if (outcome.Completed(ChainStep::Smoothing))
        line["framePeriod"] = std::isfinite(results.framePeriod) ? json(results.framePeriod) : json(nullptr);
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
    if (outcome.Complete()) line["verdict"] = Verdict(results);
    out << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}

} // namespace

int RunCheck(const CliArguments& arguments, std::ostream& out) {
    const ProcessArguments& p = arguments.process;
    int exitCode = ExitSuccess;
    ProcessingChain chain;
    for (const std::string& fileName : arguments.files) {
        ChainSettings settings = SettingsFor(p, fileName);
        settings.performDuplicateRemoval = settings.performFieldsCorrection = true;
        settings.performOrderCorrection = settings.performSmoothing = true;
        settings.writeMode = WriteMode::DryRun;
        // The recording's own timestamps, before any step changes them.
        std::vector<uint64_t> timestamps;
        bool read = false;
        settings.onInputRead = [&](const RecordSequence& sequence) {
            timestamps = sequence.timestamps;
            read = true;
        };
        ChainResults results;
        const ChainOutcome outcome = chain.Run(settings, results);
        const double period = outcome.Completed(ChainStep::Smoothing) ? results.framePeriod
                                                                       : std::numeric_limits<double>::quiet_NaN();
        const GapFacts gaps = FindGaps(timestamps, period);
        if (!outcome.Complete()) exitCode = ExitFailure;
        if (arguments.json)
            WriteJson(out, fileName, outcome, results, gaps, read);
        else
            WriteText(out, fileName, outcome, results, gaps, read);
        out.flush();
    }
    return exitCode;
}

} // namespace orvandel::cli

/*
 * Runs each named file through the whole chain as a dry run with every step chosen, and shows what
 * each step would find. Two hooks gather what the run's result lacks: the input's own timestamps,
 * used for finding gaps, and a retiming preview computed on a copy of the sequence that smoothing
 * receives. Both go with the result into the text or JSON writer, file by file.
 */
#include "cli/CheckCommand.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "chain/ProcessingChain.h"
#include "cli/CliMessages.h"
#include "corrections/Retiming.h"
#include "intervals/IntervalStatistics.h"
#include "report/CheckSummary.h"
#include "report/Choices.h"

namespace orvandel::cli {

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
        // Set only once the input has been read, so a file that cannot be opened leaves timestamps
        // empty and read false.
        settings.onInputRead = [&](const RecordSequence& sequence) {
            timestamps = sequence.timestamps;
            read = true;
        };
        // Retiming in smoothing's place, on a copy of what smoothing gets.
        CheckFacts facts;
        ClockPreview& clock = facts.clock;
        settings.beforeStep = [&](StepKind kind, const RecordSequence& sequence) {
            if (kind != StepKind::Smoothing) return;
            std::vector<uint64_t> retimed = sequence.timestamps;
            RetimingResult found;
            // A retiming that fails leaves the clock preview as CheckFacts was made.
            if (RetimeTimestamps(retimed, std::nullopt, found, nullptr) != 0) return;
            if (std::isfinite(found.framePeriod)) clock.framePeriod = found.framePeriod;
            clock.largestShift = found.shift.largest;
        };
        facts.result = chain.Run(settings);
        const RunResult& result = facts.result;
        const StepResult* smoothing = result.Find(StepKind::Smoothing);
        // Gaps are judged against smoothing's frame period only when smoothing completed and
        // reported one; otherwise FindGaps gets NaN.
        const double period = smoothing && smoothing->completed && smoothing->framePeriod
                                  ? *smoothing->framePeriod
                                  : std::numeric_limits<double>::quiet_NaN();
        facts.gaps = FindGaps(timestamps, period);
        facts.read = read;
        if (!result.Complete())
            unchecked = true;
        else if (Verdict(result) != "clean")
            needs = true;
        if (arguments.json)
            WriteCheckJson(out, fileName, facts);
        else
            WriteCheckText(out, fileName, facts);
        out.flush();
    }
    // An unchecked file outranks one that needs a correction, so one of each gives ExitUsage.
    return unchecked ? ExitUsage : needs ? ExitFailure : ExitSuccess;
}

} // namespace orvandel::cli

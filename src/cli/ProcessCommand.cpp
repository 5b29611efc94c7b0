#include "cli/ProcessCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "chain/ProcessingChain.h"
#include "cli/ChangeLog.h"
#include "cli/FileBatch.h"
#include "cli/RunReport.h"
#include "cli/TerminalProgress.h"
#include "platform/Message.h"
#include "platform/Progress.h"

namespace orvandel::cli {

namespace {

const char* StepName(ChainStep step, bool withoutBinning) {
    switch (step) {
    case ChainStep::DuplicateRemoval: return "Duplicate Record Removal";
    case ChainStep::FieldsCorrection: return "Process Fields Correction";
    case ChainStep::OrderCorrection: return "Record Order Correction";
    case ChainStep::Smoothing: return withoutBinning ? "Record Smoothing Without Binning" : "Record Smoothing";
    }
    return "";
}


// Duplicate removal refuses an empty name and parameters of 0 or less
// without a word; say which one it was.
void ExplainRefusal(const ProcessArguments& p, const std::string& fileName, const ChainOutcome& outcome) {
    if (!p.removeDuplicates || outcome.status != ChainStatus::StepFailed ||
        outcome.failedStep != ChainStep::DuplicateRemoval)
        return;
    std::string line;
    if (fileName.empty()) {
        line = "orvandel-cli: duplicate record removal refused an empty file name";
    } else {
        std::string refused;
        auto add = [&](const char* option, int32_t value) {
            if (value > 0) return;
            if (!refused.empty()) refused += " and ";
            refused += std::string(option) + " " + std::to_string(value);
        };
        add("--max-interval", p.maxInterval);
        add("--backtrack", p.backtrack);
        if (refused.empty()) return;
        line = "orvandel-cli: " + fileName + ": duplicate record removal refused " + refused +
               " (it needs a value above 0)";
    }
    ShowMessage(line);
}

std::string FormatPeriod(double period) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", period);
    return text;
}

void WriteSummary(std::ostream& out, const ProcessArguments& p, const std::string& fileName,
                  const ChainOutcome& outcome, const ChainResults& results) {
    out << fileName << ": ";
    switch (outcome.status) {
    case ChainStatus::Complete: out << (p.dryRun ? "complete (dry run)\n" : "complete\n"); break;
    case ChainStatus::StepFailed: out << "ended early in " << StepName(outcome.failedStep, p.noBinning) << "\n"; break;
    case ChainStatus::Interrupted: out << "ended early\n"; break;
    }
    if (outcome.Completed(ChainStep::DuplicateRemoval))
        out << "  Number of Duplicate Records Found: " << results.duplicatesFound << "\n";
    if (outcome.Completed(ChainStep::FieldsCorrection))
        out << "  Number of Fields Corrected: " << results.fieldsCorrected << "\n";
    if (outcome.Completed(ChainStep::OrderCorrection))
        out << "  Number of Out of Order Records Found: " << results.outOfOrderFound << "\n";
    if (outcome.Completed(ChainStep::Smoothing))
        out << "  Calculated Frame Rate: " << FormatPeriod(results.framePeriod) << "\n";
    for (const std::string& output : outcome.outputs) out << "  wrote " << output << "\n";
    for (const std::string& output : outcome.wouldWrite) out << "  would write " << output << "\n";
}

void WriteJson(std::ostream& out, const ProcessArguments& p, const std::string& fileName,
               const ChainOutcome& outcome, const ChainResults& results) {
    nlohmann::json line;
    line["input"] = fileName;
    line["complete"] = outcome.Complete();
    if (p.dryRun) line["dryRun"] = true;
    if (outcome.Completed(ChainStep::DuplicateRemoval)) line["duplicatesFound"] = results.duplicatesFound;
    if (outcome.Completed(ChainStep::FieldsCorrection)) line["fieldsCorrected"] = results.fieldsCorrected;
    if (outcome.Completed(ChainStep::OrderCorrection)) line["outOfOrderFound"] = results.outOfOrderFound;
    if (outcome.Completed(ChainStep::Smoothing)) {
        if (std::isfinite(results.framePeriod))
            line["framePeriod"] = results.framePeriod;
        else
            line["framePeriod"] = nullptr;
    }
    line["outputs"] = outcome.outputs;
    if (p.dryRun) line["wouldWrite"] = outcome.wouldWrite;
    // File names are bytes; one that is not UTF-8 is shown with replacement characters.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

} // namespace

namespace {

// Creates the report or change log named by an option, if it was given.
// False after one message when it cannot be created.
bool CreateProvenanceFile(std::optional<ProvenanceFile>& file, const std::string& path, const char* what) {
    if (path.empty()) return true;
    file.emplace();
    if (int error = file->Create(path); error != 0) {
        ShowMessage("orvandel-cli: cannot write the " + std::string(what) + " " + path + " (" + std::strerror(error) +
                    ")");
        return false;
    }
    return true;
}

// One file's run, with the sinks installed on the calling thread. `chain`
// is replaced when something escapes it.
FileResult ProcessFile(const CliArguments& arguments, std::unique_ptr<ProcessingChain>& chain,
                       const std::string& fileName, bool withReport, bool withChanges) {
    const ProcessArguments& p = arguments.process;
    ChainSettings settings = SettingsFor(p, fileName);
    settings.digests = withReport;
    ChainResults results;
    ChainOutcome outcome;
    FileRun run;
    run.fileName = fileName;
    run.started = std::chrono::system_clock::now();
    const auto start = std::chrono::steady_clock::now();
    {
        CapturingMessageSink capture;
        try {
            outcome = chain->Run(settings, results);
        } catch (const std::exception& exception) {
            // Nothing should escape the corrections; if something does, this
            // file failed and the next one still runs.
            ShowMessage("orvandel-cli: " + fileName + ": " + exception.what());
            outcome.status = ChainStatus::Interrupted;
            chain = std::make_unique<ProcessingChain>();
        }
        ExplainRefusal(p, fileName, outcome);
        run.messages = std::move(capture.messages);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.outcome = &outcome;
    run.results = &results;

    FileResult result;
    result.complete = outcome.Complete();
    std::ostringstream summary;
    if (arguments.json)
        WriteJson(summary, p, fileName, outcome, results);
    else
        WriteSummary(summary, p, fileName, outcome, results);
    result.summary = std::move(summary).str();
    if (withReport)
        result.reportLine =
            ReportLine(arguments, run).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    if (withChanges) result.changeRows = ChangeLogRows(fileName, outcome, *chain);
    return result;
}

// How many files run at a time: as asked (0: one per processor), never more
// than there are files.
int Workers(const ProcessArguments& p, size_t files) {
    const int64_t asked = p.jobs == 0 ? ProcessorCount() : p.jobs;
    return static_cast<int>(std::min<int64_t>(asked, static_cast<int64_t>(files)));
}

} // namespace

ChainSettings SettingsFor(const ProcessArguments& p, const std::string& fileName) {
    ChainSettings settings;
    settings.inputFileName = fileName;
    settings.performDuplicateRemoval = p.removeDuplicates;
    settings.maxTimeInterval = p.maxInterval;
    settings.backtrackRecords = p.backtrack;
    settings.performFieldsCorrection = p.fields;
    settings.fieldStandard = p.pal ? FieldStandard::Pal : FieldStandard::Ntsc;
    settings.performOrderCorrection = p.order;
    settings.performSmoothing = p.smooth;
    settings.withoutBinning = p.noBinning;
    if (p.hasFramePeriod) settings.framePeriod = p.framePeriod;
    settings.writeMode = p.dryRun ? WriteMode::DryRun : p.finalOnly ? WriteMode::FinalOnly : WriteMode::EveryStep;
    return settings;
}

int RunProcess(const CliArguments& arguments, std::ostream& out) {
    const ProcessArguments& p = arguments.process;

    // The report and the change log are made before anything else: a call
    // that cannot write them runs no correction.
    std::optional<ProvenanceFile> report, changes;
    if (!CreateProvenanceFile(report, p.reportFile, "report") ||
        !CreateProvenanceFile(changes, p.changesFile, "change log"))
        return ExitFailure;
    if (changes) changes->Append(ChangeLogHeader());

    int exitCode = ExitSuccess;
    // Every file's results are written in input order, whole.
    const auto write = [&](FileResult&& result) {
        if (!result.complete) exitCode = ExitFailure;
        out << result.summary;
        out.flush();
        if (report) report->Append(result.reportLine);
        if (changes) changes->Append(result.changeRows);
    };

    const bool terminal = !p.quiet && isatty(STDERR_FILENO);
    const int workers = Workers(p, arguments.files.size());
    if (workers > 1) {
        // One set of correction objects for each thread.
        std::vector<std::unique_ptr<ProcessingChain>> chains(static_cast<size_t>(workers));
        for (auto& chain : chains) chain = std::make_unique<ProcessingChain>();
        BatchTerminal batchTerminal(STDERR_FILENO, terminal, arguments.files.size());
        const bool stdoutOnBarTerminal = terminal && isatty(STDOUT_FILENO);
        RunBatch(
            arguments.files, workers, batchTerminal, stdoutOnBarTerminal,
            [&](size_t file, int worker) {
                return ProcessFile(arguments, chains[static_cast<size_t>(worker)], arguments.files[file],
                                   report.has_value(), changes.has_value());
            },
            write);
    } else {
        std::optional<TerminalProgressSink> progress;
        std::optional<TerminalMessageSink> messages;
        if (terminal) {
            progress.emplace(STDERR_FILENO);
            messages.emplace(*progress);
        }
        ProgressSink* previousProgress = SetProgressSink(progress ? &*progress : nullptr);
        MessageSink* previousMessages = SetMessageSink(messages ? &*messages : nullptr);
        // One set of correction objects for every file, as the window keeps one.
        auto chain = std::make_unique<ProcessingChain>();
        for (const std::string& fileName : arguments.files)
            write(ProcessFile(arguments, chain, fileName, report.has_value(), changes.has_value()));
        SetMessageSink(previousMessages);
        SetProgressSink(previousProgress);
    }

    if (report && report->Commit() != 0) exitCode = ExitFailure;
    if (changes && changes->Commit() != 0) exitCode = ExitFailure;
    return exitCode;
}

} // namespace orvandel::cli

#include "cli/ProcessCommand.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "chain/ProcessingChain.h"
#include "cli/CliMessages.h"
#include "cli/FileBatch.h"
#include "cli/TerminalProgress.h"
#include "platform/Console.h"
#include "platform/Message.h"
#include "platform/Process.h"
#include "platform/Progress.h"
#include "platform/OutputFile.h"
#include "platform/Paths.h"
#include "report/ChangeLog.h"
#include "report/PathChecks.h"
#include "report/RunReport.h"
#include "report/RunSummary.h"
#include "report/Choices.h"
#include "report/TextOutput.h"

namespace orvandel::cli {

namespace {

constexpr int StdoutFd = 1;
constexpr int StderrFd = 2;

// Duplicate removal refuses an empty name without a word; say so. (The
// command line refuses parameters of 0 or less before anything runs.)
void ExplainRefusal(const RunChoices& p, const std::string& fileName, const RunResult& result) {
    if (!p.removeDuplicates || result.status != ChainStatus::StepFailed || result.failedStep != StepKind::Duplicates)
        return;
    if (fileName.empty()) ShowMessage("orvandel-cli: duplicate record removal refused an empty file name");
}

// Creates the report or change log named by an option, if it was given.
// False after one message when it cannot be created.
bool CreateProvenanceFile(std::optional<TextOutput>& file, const std::string& path, const char* what) {
    if (path.empty()) return true;
    file.emplace();
    if (int error = file->Create(path); error != 0) {
        ShowMessage("orvandel-cli: cannot write the " + std::string(what) + " " + path + " (" + std::strerror(error) +
                    ")");
        return false;
    }
    return true;
}

// Keeps a copy of every message shown while it is installed, and shows each
// as the sink before it would.
class CapturingMessageSink : public MessageSink {
public:
    CapturingMessageSink() : previous(SetMessageSink(this)) {}
    ~CapturingMessageSink() override { SetMessageSink(previous); }
    CapturingMessageSink(const CapturingMessageSink&) = delete;
    CapturingMessageSink& operator=(const CapturingMessageSink&) = delete;
    void Show(const std::string& text) override {
        messages.push_back(text);
        previous->Show(text);
    }
    std::vector<std::string> messages;

private:
    MessageSink* previous;
};

// One file's run, with the sinks installed on the calling thread. `chain`
// is replaced when something escapes it.
FileResult ProcessFile(const CliArguments& arguments, std::unique_ptr<ProcessingChain>& chain,
                       const std::string& fileName, bool withReport, bool withChanges) {
    const RunChoices& choices = arguments.process.run;
    ChainSettings settings = SettingsFor(choices, fileName);
    settings.digests = withReport;
    RunResult result;
    FileRun run;
    run.tool = "orvandel-cli";
    run.commandLine = arguments.commandLine;
    run.choices = choices;
    run.fileName = fileName;
    const std::string& reportFile = arguments.process.reportFile;
    run.reportFolder = reportFile.empty() || reportFile == "-" ? std::string(".") : FolderOfPath(reportFile);
    run.started = std::chrono::system_clock::now();
    const auto start = std::chrono::steady_clock::now();
    {
        CapturingMessageSink capture;
        try {
            result = chain->Run(settings);
        } catch (const std::exception& exception) {
            // Nothing should escape the corrections; if something does, this
            // file failed and the next one still runs.
            ShowMessage(exception.what());
            result = RunResult{};
            result.status = ChainStatus::Interrupted;
            chain = std::make_unique<ProcessingChain>();
        }
        ExplainRefusal(choices, fileName, result);
        run.messages = std::move(capture.messages);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.result = &result;

    // Warnings the run did not show as it went.
    for (const Warning& warning : result.warnings)
        if (!warning.shown) ShowMessage("warning: " + warning.message);

    FileResult file;
    file.complete = result.Complete();
    file.warned = !result.warnings.empty();
    std::ostringstream summary;
    if (arguments.json)
        WriteRunJson(summary, fileName, result, choices.dryRun);
    else
        WriteRunSummary(summary, fileName, result, choices.dryRun);
    file.summary = std::move(summary).str();
    if (withReport) file.reportLine = ReportLineText(run);
    if (withChanges) file.changeRows = ChangeLogRows(fileName, result);
    return file;
}

// The first reason the call must not write anything: a file it writes that
// is one of its inputs, two of its files that are the same, or one that
// would replace something other than a file.
std::optional<std::string> FindClash(const CliArguments& arguments) {
    const ProcessArguments& p = arguments.process;
    if (!p.run.outputDir.empty())
        if (std::optional<std::string> clash = FindFolderClash(p.run.outputDir)) return clash;
    // A dry run refuses what the real run would.
    std::vector<PlannedWrite> writes;
    for (const std::string& fileName : arguments.files)
        for (const std::string& name : ProcessingChain::OutputNames(SettingsFor(p.run, fileName)))
            writes.push_back({name, "an output of " + fileName});
    if (!p.reportFile.empty() && p.reportFile != "-") writes.push_back({p.reportFile, "the report"});
    if (!p.changesFile.empty() && p.changesFile != "-") writes.push_back({p.changesFile, "the change log"});
    return FindWriteClash(arguments.files, writes);
}

// How many files run at a time: as asked (0: one per processor this process
// may run on), never more
// than there are files.
int Workers(const ProcessArguments& p, size_t files) {
    const int64_t asked = p.jobs == 0 ? ProcessorCount() : p.jobs;
    return static_cast<int>(std::min<int64_t>(asked, static_cast<int64_t>(files)));
}

} // namespace

int RunProcess(const CliArguments& arguments, std::ostream& stdoutStream, std::ostream& stderrStream) {
    const ProcessArguments& p = arguments.process;

    // Every path is checked before anything is written.
    if (std::optional<std::string> clash = FindClash(arguments)) {
        ShowMessage("orvandel-cli: " + *clash);
        return ExitUsage;
    }
    if (p.sync) OutputFile::SetSyncDefault(true);

    // The report and the change log are made before anything else: a call
    // that cannot write them runs no correction. "-" is standard output,
    // which then carries that file alone: the summaries go to stderr.
    const bool reportToStdout = p.reportFile == "-", changesToStdout = p.changesFile == "-";
    std::ostream& out = reportToStdout || changesToStdout ? stderrStream : stdoutStream;
    std::optional<TextOutput> report, changes;
    if (!CreateProvenanceFile(report, reportToStdout ? std::string() : p.reportFile, "report") ||
        !CreateProvenanceFile(changes, changesToStdout ? std::string() : p.changesFile, "change log"))
        return ExitFailure;
    if (changes) changes->Append(ChangeLogHeader());
    if (changesToStdout) stdoutStream << ChangeLogHeader() << std::flush;

    int exitCode = ExitSuccess;
    std::vector<std::string> failed;
    size_t written = 0;
    // Every file's results are written in input order, whole.
    const auto write = [&](FileResult&& result) {
        if (!result.complete) {
            exitCode = ExitFailure;
            failed.push_back(arguments.files[written]);
        }
        if (result.warned && p.strict) exitCode = ExitFailure;
        ++written;
        out << result.summary;
        out.flush();
        if (report) report->Append(result.reportLine);
        if (changes) changes->Append(result.changeRows);
        if (reportToStdout) stdoutStream << result.reportLine << std::flush;
        if (changesToStdout) stdoutStream << result.changeRows << std::flush;
    };

    const bool terminal = !p.quiet && IsTerminal(StderrFd);
    const int workers = Workers(p, arguments.files.size());
    if (workers > 1) {
        // One set of correction objects for each thread.
        std::vector<std::unique_ptr<ProcessingChain>> chains(static_cast<size_t>(workers));
        for (auto& chain : chains) chain = std::make_unique<ProcessingChain>();
        BatchTerminal batchTerminal(StderrFd, terminal, arguments.files.size());
        const bool stdoutOnBarTerminal = terminal && (&out == &stderrStream || IsTerminal(StdoutFd));
        RunBatch(
            arguments.files, workers, batchTerminal, stdoutOnBarTerminal,
            [&](size_t file, int worker) {
                return ProcessFile(arguments, chains[static_cast<size_t>(worker)], arguments.files[file],
                                   !p.reportFile.empty(), !p.changesFile.empty());
            },
            write);
    } else {
        std::optional<TerminalProgressSink> progress;
        std::optional<TerminalMessageSink> messages;
        if (terminal) {
            progress.emplace(StderrFd);
            messages.emplace(*progress);
        }
        ProgressSink* previousProgress = SetProgressSink(progress ? &*progress : nullptr);
        MessageSink* previousMessages = SetMessageSink(messages ? &*messages : nullptr);
        MessageSink& lines = *CurrentMessageSink();
        // One set of correction objects for every file, as the window keeps one.
        auto chain = std::make_unique<ProcessingChain>();
        for (const std::string& fileName : arguments.files) {
            NamedMessageSink named(lines, fileName);
            ScopedMessageSink installed(named);
            write(ProcessFile(arguments, chain, fileName, !p.reportFile.empty(), !p.changesFile.empty()));
        }
        SetMessageSink(previousMessages);
        SetProgressSink(previousProgress);
    }

    if (arguments.files.size() > 1) {
        std::string tally = std::to_string(arguments.files.size()) + " files: " +
                            std::to_string(arguments.files.size() - failed.size()) + " complete, " +
                            std::to_string(failed.size()) + " failed";
        for (size_t k = 0; k < failed.size(); ++k) tally += (k == 0 ? " (" : ", ") + failed[k];
        if (!failed.empty()) tally += ")";
        ShowMessage(tally);
    }

    if (report && report->Commit() != 0) exitCode = ExitFailure;
    if (changes && changes->Commit() != 0) exitCode = ExitFailure;
    return exitCode;
}

} // namespace orvandel::cli

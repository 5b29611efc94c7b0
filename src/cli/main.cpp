// orvandel-cli: the corrections of the window for many files at a time and
// for scripts, plus file inspection, interval plots and sample recordings.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "report/ChangeLog.h"
#include "cli/CheckCommand.h"
#include "cli/CliArguments.h"
#include "cli/InfoCommand.h"
#include "cli/PlotCommand.h"
#include "cli/ProcessCommand.h"
#include "report/PathChecks.h"
#include "report/TextOutput.h"
#include "cli/SampleGenerator.h"
#include "cli/VerifyCommand.h"
#include "platform/Message.h"
#include "platform/Process.h"

namespace {

using namespace orvandel;
using namespace orvandel::cli;

// Creates `file` at `path` when a path is given. false after the message
// when it cannot be created.
bool CreateKey(std::optional<TextOutput>& file, const std::string& path, const char* what) {
    // An empty path means this key was not asked for, so `file` stays empty and later tests of it
    // see no key.
    if (path.empty()) return true;
    file.emplace();
    // Create gives 0 on success and otherwise an OS error code, which the message turns into text
    // with strerror.
    if (int error = file->Create(path); error != 0) {
        orvandel::ShowMessage(std::string("orvandel-cli: cannot write the ") + what + " " + path + " (" +
                              std::strerror(error) + ")");
        return false;
    }
    return true;
}

int RunSample(const CliArguments& arguments) {
    const std::string& path = arguments.files.front();
    // Every path is checked before anything is written.
    std::vector<PlannedWrite> writes{{path, "the sample"}};
    // Only the keys asked for are checked, together with the sample path.
    if (!arguments.faultsFile.empty()) writes.push_back({arguments.faultsFile, "the faults"});
    if (!arguments.truthFile.empty()) writes.push_back({arguments.truthFile, "the true times"});
    if (std::optional<std::string> clash = FindWriteClash({}, writes)) {
        orvandel::ShowMessage("orvandel-cli: " + *clash);
        return ExitUsage;
    }
    // The keys (the faults, the true times) are made first, so that a sample
    // is never written without the keys asked for.
    std::optional<TextOutput> faults;
    std::optional<TextOutput> truth;
    // The `||` stops at the first key that fails, so the true times are not created when the
    // faults file cannot be.
    if (!CreateKey(faults, arguments.faultsFile, "faults") || !CreateKey(truth, arguments.truthFile, "true times"))
        return ExitFailure;
    SampleSummary summary;
    std::string failedOperation;
    std::vector<SampleRecord> records;
    // Records are collected only when a key needs them. Otherwise WriteSample gets nullptr.
    int status = WriteSample(path, arguments.sample, summary, failedOperation, faults || truth ? &records : nullptr);
    if (status != 0) {
        // A positive status is an OS error code. Any negative status is reported as a short write.
        std::string reason = status > 0 ? std::strerror(status) : "short write";
        orvandel::ShowMessage("orvandel-cli: " + path + ": cannot write the sample (" + failedOperation +
                              ": " + reason + ")");
        return ExitFailure;
    }
    if (faults) {
        faults->Append(ChangeLogHeader());
        for (const ChangeRow& row : PlantedFaults(path, records)) faults->Append(ChangeLogLine(row));
        // A nonzero Commit ends the run here with ExitFailure, before the true times are written.
        if (faults->Commit() != 0) return ExitFailure;
    }
    if (truth) {
        truth->Append("record,trueTimestamp\r\n");
        std::string rows;
        // Each row holds the record's zero-based position and its true timestamp.
        for (size_t i = 0; i < records.size(); ++i) {
            rows += std::to_string(i) + ',' + std::to_string(records[i].trueTimestamp) + "\r\n";
            // Rows are gathered into chunks of at least 65536 bytes before each Append, and the
            // last record sends what is left. For example, with 3 short rows there is a single
            // Append, at i = 2.
            if (rows.size() >= 65536 || i + 1 == records.size()) {
                truth->Append(rows);
                rows.clear();
            }
        }
        if (truth->Commit() != 0) return ExitFailure;
    }
    // The summary is printed only once every key asked for has been committed.
    std::cout << "wrote " << path << ": " << summary.records << " records, " << summary.duplicates
              << " duplicates, " << summary.swappedFields << " swapped fields, " << summary.outOfOrder
              << " out of order\n";
    return ExitSuccess;
}

int Run(const CliArguments& arguments) {
    switch (arguments.command) {
    case Command::Process: return RunProcess(arguments, std::cout, std::cerr);
    // Info runs RunCheck instead of RunInfo when the check option was parsed.
    case Command::Info: return arguments.check ? RunCheck(arguments, std::cout) : RunInfo(arguments, std::cout);
    case Command::Verify: return RunVerify(arguments, std::cout);
    case Command::Sample: return RunSample(arguments);
    case Command::Plot: return RunPlot(arguments);
    }
    // Reached only for a command value outside the cases above.
    return ExitFailure;
}

} // namespace

int main(int argc, char** argv) {
    // Called before anything can write to the standard streams.
    orvandel::OpenMissingStandardDescriptors();
    const std::vector<std::string> given = orvandel::CommandLineArguments(argc, argv);
    // The pointers stay valid because `given` lives until main returns. The trailing nullptr ends
    // the array as in argv.
    std::vector<const char*> pointers;
    for (const std::string& argument : given) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    CliArguments arguments;
    ParseResult parsed =
        ParseArguments(static_cast<int>(given.size()), pointers.data(), arguments, std::cout, std::cerr);
    // When parsing says not to run, its own exit code is returned as is.
    int exitCode = parsed.run ? Run(arguments) : parsed.exitCode;
    // Text that did not reach stdout (a full disk, a closed pipe) is a failure.
    std::cout.flush();
    // A stdout failure is not reported over a usage error, whose exit code is kept.
    if (!std::cout && exitCode != ExitUsage) {
        orvandel::ShowMessage(std::string("orvandel-cli: cannot write to stdout: ") + std::strerror(errno));
        return ExitFailure;
    }
    return exitCode;
}

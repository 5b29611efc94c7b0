// orvandel-cli: the corrections of the window for many files at a time and
// for scripts, plus file inspection, interval plots and sample recordings.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/ChangeLog.h"
#include "cli/CheckCommand.h"
#include "cli/CliArguments.h"
#include "cli/InfoCommand.h"
#include "cli/PlotCommand.h"
#include "cli/ProcessCommand.h"
#include "cli/RunReport.h"
#include "cli/SampleGenerator.h"
#include "cli/VerifyCommand.h"
#include "platform/Message.h"
#include "platform/Process.h"

namespace {

using namespace orvandel::cli;

int RunSample(const CliArguments& arguments) {
    const std::string& path = arguments.files.front();
    // The key of the faults is made first, so that a sample is never written
    // without the key asked for.
    std::optional<ProvenanceFile> faults;
    if (!arguments.faultsFile.empty()) {
        faults.emplace();
        if (int error = faults->Create(arguments.faultsFile); error != 0) {
            orvandel::ShowMessage("orvandel-cli: cannot write the faults " + arguments.faultsFile + " (" +
                                  std::strerror(error) + ")");
            return ExitFailure;
        }
    }
    SampleSummary summary;
    std::string failedOperation;
    std::vector<SampleRecord> records;
    int status = WriteSample(path, arguments.sample, summary, failedOperation, faults ? &records : nullptr);
    if (status != 0) {
        std::string reason = status > 0 ? std::strerror(status) : "short write";
        orvandel::ShowMessage("orvandel-cli: " + path + ": cannot write the sample (" + failedOperation +
                              ": " + reason + ")");
        return ExitFailure;
    }
    if (faults) {
        faults->Append(ChangeLogHeader());
        for (const ChangeRow& row : PlantedFaults(path, records)) faults->Append(ChangeLogLine(row));
        if (faults->Commit() != 0) return ExitFailure;
    }
    std::cout << "wrote " << path << ": " << summary.records << " records, " << summary.duplicates
              << " duplicates, " << summary.swappedFields << " swapped fields, " << summary.outOfOrder
              << " out of order\n";
    return ExitSuccess;
}

int Run(const CliArguments& arguments) {
    switch (arguments.command) {
    case Command::Process: return RunProcess(arguments, std::cout);
    case Command::Info: return arguments.check ? RunCheck(arguments, std::cout) : RunInfo(arguments, std::cout);
    case Command::Verify: return RunVerify(arguments, std::cout);
    case Command::Sample: return RunSample(arguments);
    case Command::Plot: return RunPlot(arguments);
    }
    return ExitFailure;
}

} // namespace

int main(int argc, char** argv) {
    orvandel::OpenMissingStandardDescriptors();
    CliArguments arguments;
    ParseResult parsed = ParseArguments(argc, argv, arguments, std::cout, std::cerr);
    int exitCode = parsed.run ? Run(arguments) : parsed.exitCode;
    // Text that did not reach stdout (a full disk, a closed pipe) is a failure.
    std::cout.flush();
    if (!std::cout && exitCode != ExitUsage) {
        orvandel::ShowMessage(std::string("orvandel-cli: cannot write to stdout: ") + std::strerror(errno));
        return ExitFailure;
    }
    return exitCode;
}

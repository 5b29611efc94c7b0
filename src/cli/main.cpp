// orvandel-cli: the corrections of the window for many files at a time and
// for scripts, plus file inspection and sample recordings.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "cli/CliArguments.h"
#include "cli/InfoCommand.h"
#include "cli/ProcessCommand.h"
#include "cli/SampleGenerator.h"
#include "platform/Message.h"

namespace {

using namespace orvandel::cli;

int RunSample(const CliArguments& arguments) {
    const std::string& path = arguments.files.front();
    SampleSummary summary;
    std::string failedOperation;
    int status = WriteSample(path, arguments.sample, summary, failedOperation);
    if (status != 0) {
        std::string reason = status > 0 ? std::strerror(status) : "short write";
        orvandel::ShowMessage("orvandel-cli: " + path + ": cannot write the sample (" + failedOperation +
                              ": " + reason + ")");
        return ExitFailure;
    }
    std::cout << "wrote " << path << ": " << summary.records << " records, " << summary.duplicates
              << " duplicates, " << summary.swappedFields << " swapped fields, " << summary.outOfOrder
              << " out of order\n";
    return ExitSuccess;
}

int Run(const CliArguments& arguments) {
    switch (arguments.command) {
    case Command::Process: return RunProcess(arguments, std::cout);
    case Command::Info: return RunInfo(arguments, std::cout);
    case Command::Sample: return RunSample(arguments);
    }
    return ExitFailure;
}

} // namespace

int main(int argc, char** argv) {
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

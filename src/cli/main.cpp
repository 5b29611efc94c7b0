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

int RunSample(const orvandel::cli::CliArguments& arguments) {
    using namespace orvandel::cli;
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

} // namespace

int main(int argc, char** argv) {
    using namespace orvandel::cli;
    CliArguments arguments;
    ParseResult parsed = ParseArguments(argc, argv, arguments, std::cout, std::cerr);
    if (!parsed.run) return parsed.exitCode;
    switch (arguments.command) {
    case Command::Process: return RunProcess(arguments, std::cout);
    case Command::Info: return RunInfo(arguments, std::cout);
    case Command::Sample: return RunSample(arguments);
    }
    return ExitFailure;
}

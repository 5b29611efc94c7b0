// The command line of orvandel-cli, parsed into plain values. Parsing checks
// only the form of each value (an integer, a number, a known word); whether a
// value can be used is for the correction that receives it to say.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/SampleGenerator.h"
#include "report/Choices.h"
#include "plot/PlotFormat.h"

namespace orvandel::cli {

enum class Command { Process, Info, Sample, Verify, Plot };

// Exit statuses of the program.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;  // a file's chain ended early, a file could not be read or written
inline constexpr int ExitUsage = 2;    // the command line itself was wrong

struct ProcessArguments {
    RunChoices run;  // the steps, their parameters and the write mode
    bool quiet = false;
    bool strict = false;  // a warning makes the exit status 1
    bool sync = false;    // each output to stable storage before its rename
    int32_t jobs = 1;  // --jobs: files processed at a time; 0: one per core
    std::string reportFile;   // --report: one JSON line per input file ("-": stdout)
    std::string changesFile;  // --changes: one CSV row per change ("-": stdout)
};

struct PlotArguments {
    std::string output;  // a name ImageFormatOf knows
    ImageFormat format = ImageFormat::Png;  // the output's
    bool shift = false;  // --shift: the files are INPUT OUTPUT...; their changes are drawn
    int32_t width = DefaultPlotWidth;
    int32_t height = DefaultPlotHeight;
};

struct CliArguments {
    Command command = Command::Process;
    bool json = false;
    bool check = false;  // info --check: what the corrections would find
    ProcessArguments process;  // process, and the parameters of info --check
    SampleOptions sample;
    std::string faultsFile;    // sample --faults: the faults written, as CSV
    std::string truthFile;     // sample --truth: each record's true time, as CSV
    PlotArguments plot;
    // FILE... for process, info and plot, OUT_FILE for sample, REPORT... for verify
    std::vector<std::string> files;
    std::vector<std::string> commandLine;  // as given, the program's name first
};

// The program's version, as --version and the run reports give it.
const char* ProgramVersion();

// The result of parsing: either arguments to run, or an exit status at once
// (after --help or --version was written to `out`, or a usage error was
// written to `err` as one line ending in a pointer to --help).
struct ParseResult {
    bool run = false;
    int exitCode = ExitSuccess;
};

ParseResult ParseArguments(int argc, const char* const* argv, CliArguments& arguments, std::ostream& out,
                           std::ostream& err);

} // namespace orvandel::cli

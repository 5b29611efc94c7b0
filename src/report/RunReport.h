// A run report: one JSON line per input file telling what was run on it,
// with which settings, what each step found and wrote, with the digests of
// the input and of every file written.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "chain/ProcessingChain.h"
#include "report/Choices.h"

namespace orvandel {

// One file's run, as its report line tells it.
struct FileRun {
    std::string tool;                      // the program that ran it
    std::vector<std::string> commandLine;  // as given, the program's name first
    RunChoices choices;
    std::string fileName;
    // The folder the report is written in: the names of files in it are
    // relative to it.
    std::string reportFolder = ".";
    std::chrono::system_clock::time_point started;
    double seconds = 0.0;
    const RunResult* result = nullptr;
    std::vector<std::string> messages;  // every message the run gave
};

// The version of the report's form: 2 since names are relative to the
// report's folder.
inline constexpr int ReportVersion = 2;

// Keys in the order a reader meets them: tool, version, reportVersion,
// arguments, started, seconds, settings, input, steps, complete, warnings
// (then failedStep and messages). Each file's name is relative to the
// report's folder, with its exact bytes in "nameBytes" when they are not
// valid UTF-8.
nlohmann::ordered_json ReportLine(const FileRun& run);
// The same as the line of text the report gets, ending in a newline.
std::string ReportLineText(const FileRun& run);

} // namespace orvandel

// How each step's results are shown: the report entry of every kind of the
// table of steps. The run summary, the JSON lines, the run report and the
// check all print a step's results through its entry here.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "corrections/Steps.h"

namespace orvandel {

// A line of a summary: its label and its value as text.
using SummaryLine = std::pair<std::string, std::string>;

struct StepReport {
    StepKind kind;
    // The lines of the run summary, in the window's words.
    void (*summaryLines)(const StepResult& step, std::vector<SummaryLine>& lines);
    // The keys a JSON line of `process --json` and `info --check --json` gets.
    void (*jsonKeys)(const StepResult& step, nlohmann::ordered_json& line);
    // The step's "results" in a run report.
    void (*reportResults)(const StepResult& step, nlohmann::ordered_json& results);
    // The lines of `info --check`: label (with its colon) and value.
    void (*checkLines)(const StepResult& step, std::vector<SummaryLine>& lines);
    // Whether the check's verdict names the step when it changed something.
    bool inVerdict;
};

const StepReport& ReportOf(StepKind kind);

} // namespace orvandel

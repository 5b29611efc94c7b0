/*
 * Writes a run's outcome as text lines or as one JSON line: a status line, each completed step's
 * summary lines or keys from its report, then the outputs written or, on a dry run, those that
 * would be.
 */
#include "report/RunSummary.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "report/Format.h"
#include "report/StepReports.h"

namespace orvandel {

std::string OutcomeText(const RunResult& result, bool dryRun) {
    switch (result.status) {
    case ChainStatus::Complete: return dryRun ? "complete (dry run)" : "complete";
    case ChainStatus::StepFailed: return std::string("ended early in ") + (result.Failed() ? result.Failed()->title : "");
    case ChainStatus::Interrupted: return "ended early";
    case ChainStatus::Cancelled: return "cancelled";
    }
    // Reached only for a status outside the cases above.
    return "ended early";
}

void WriteRunSummary(std::ostream& out, const std::string& fileName, const RunResult& result, bool dryRun) {
    out << fileName << ": " << OutcomeText(result, dryRun) << "\n";
    std::vector<SummaryLine> lines;
    for (const StepResult& step : result.steps)
        if (step.completed) ReportOf(step.kind).summaryLines(step, lines);
    // Unlike the check text, labels here are not padded: each line is "label: value".
    for (const auto& [label, value] : lines) out << "  " << label << ": " << value << "\n";
    for (const std::string& output : result.outputs) out << "  wrote " << output << "\n";
    for (const std::string& output : result.wouldWrite) out << "  would write " << output << "\n";
}

void WriteRunJson(std::ostream& out, const std::string& fileName, const RunResult& result, bool dryRun) {
    nlohmann::ordered_json line;
    line["input"] = fileName;
    line["complete"] = result.Complete();
    // dryRun and wouldWrite appear only on a dry run, while outputs is always present, possibly as
    // an empty list.
    if (dryRun) line["dryRun"] = true;
    for (const StepResult& step : result.steps)
        if (step.completed) ReportOf(step.kind).jsonKeys(step, line);
    line["outputs"] = result.outputs;
    if (dryRun) line["wouldWrite"] = result.wouldWrite;
    line["warnings"] = WarningsJson(result.warnings);
    out << JsonLine(line);
}

} // namespace orvandel

/*
 * Holds one StepReport per step kind, each with four formatters: the run summary's lines, the keys
 * of a JSON line, the "results" of a run report and the lines of the check, plus whether the
 * check's verdict names the step. ReportOf indexes the table by the kind's numeric value, so an
 * entry's position decides which step it serves, not its kind field. The helpers above the table
 * read a step's optional results with zero or default-constructed fallbacks, so each formatter
 * prints something even for a step that left them empty.
 */
#include "report/StepReports.h"

#include <nlohmann/json.hpp>

#include "report/Format.h"

namespace orvandel {

namespace {

using json = nlohmann::ordered_json;

// The count as plain decimal text, shared by the summary and check lines of the three counting
// steps.
std::string Count(const StepResult& step) { return std::to_string(step.count); }

// Smoothing hands back 0 as its period when it refused after opening its input.
double SmoothingPeriod(const StepResult& step) { return step.framePeriod.value_or(0.0); }

json ShiftJson(const StepResult& step) {
    // A missing shift gives a default-constructed TimestampShift, so the object keeps all three
    // keys whatever the step reported.
    const TimestampShift shift = step.shift.value_or(TimestampShift{});
    return {{"largest", shift.largest}, {"mean", JsonNumber(shift.mean)}, {"beyondHalfPeriod", shift.beyondHalfPeriod}};
}

std::string LargestShift(const StepResult& step) { return std::to_string(step.shift.value_or(TimestampShift{}).largest); }

// What retiming found: in a JSON line under "retiming", in a report as the
// step's results.
json RetimingJson(const StepResult& step) {
    const ClockFacts clock = step.clock.value_or(ClockFacts{});
    // The period falls back to 0 here as in SmoothingPeriod, so retiming and smoothing report a
    // missing period alike.
    return {{"framePeriod", JsonNumber(step.framePeriod.value_or(0.0))},
            {"runs", clock.runs},
            {"crowded", clock.crowded},
            {"droppedFrames", clock.droppedFrames},
            {"shift", ShiftJson(step)}};
}

// Entries must stay in StepKind's order: ReportOf(kind) returns the entry at the kind's value and
// never reads the kind member.
const StepReport Reports[] = {
    {StepKind::Duplicates,
     [](const StepResult& s, std::vector<SummaryLine>& lines) {
         lines.emplace_back("Number of Duplicate Records Found", Count(s));
     },
     [](const StepResult& s, json& line) { line["duplicatesFound"] = s.count; },
     [](const StepResult& s, json& results) { results["duplicatesFound"] = s.count; },
     [](const StepResult& s, std::vector<SummaryLine>& lines) { lines.emplace_back("duplicates:", Count(s)); },
     true},
    {StepKind::Fields,
     [](const StepResult& s, std::vector<SummaryLine>& lines) {
         lines.emplace_back("Number of Fields Corrected", Count(s));
     },
     [](const StepResult& s, json& line) { line["fieldsCorrected"] = s.count; },
     [](const StepResult& s, json& results) { results["fieldsCorrected"] = s.count; },
     [](const StepResult& s, std::vector<SummaryLine>& lines) { lines.emplace_back("fields to move:", Count(s)); },
     true},
    {StepKind::Order,
     [](const StepResult& s, std::vector<SummaryLine>& lines) {
         lines.emplace_back("Number of Out of Order Records Found", Count(s));
     },
     [](const StepResult& s, json& line) { line["outOfOrderFound"] = s.count; },
     [](const StepResult& s, json& results) { results["outOfOrderFound"] = s.count; },
     [](const StepResult& s, std::vector<SummaryLine>& lines) { lines.emplace_back("out of order:", Count(s)); },
     true},
    {StepKind::Smoothing,
     [](const StepResult& s, std::vector<SummaryLine>& lines) {
         // Smoothing's summary gives the period and the largest shift, while its check lines give
         // only the period.
         lines.emplace_back("Calculated Frame Rate", FormatPeriod(SmoothingPeriod(s)));
         lines.emplace_back("Largest Shift (us)", LargestShift(s));
     },
     [](const StepResult& s, json& line) {
         line["framePeriod"] = JsonNumber(SmoothingPeriod(s));
         line["shift"] = ShiftJson(s);
     },
     [](const StepResult& s, json& results) {
         results["framePeriod"] = JsonNumber(SmoothingPeriod(s));
         results["shift"] = ShiftJson(s);
     },
     [](const StepResult& s, std::vector<SummaryLine>& lines) {
         lines.emplace_back("frame period (us):", FormatPeriod(SmoothingPeriod(s)));
     },
     false},
    {StepKind::Retiming,
     [](const StepResult& s, std::vector<SummaryLine>& lines) {
         // Retiming's summary takes its clock facts directly; its JSON line nests the same facts
         // under "retiming", and its report results are replaced whole by that object rather than
         // getting one key.
         const ClockFacts clock = s.clock.value_or(ClockFacts{});
         lines.emplace_back("Retimed Frame Period", FormatPeriod(s.framePeriod.value_or(0.0)));
         lines.emplace_back("Clock Runs", std::to_string(clock.runs));
         lines.emplace_back("Crowded Records", std::to_string(clock.crowded));
         lines.emplace_back("Dropped Frames", std::to_string(clock.droppedFrames));
         lines.emplace_back("Largest Shift (us)", LargestShift(s));
     },
     [](const StepResult& s, json& line) { line["retiming"] = RetimingJson(s); },
     [](const StepResult& s, json& results) { results = RetimingJson(s); },
     [](const StepResult& s, std::vector<SummaryLine>& lines) {
         lines.emplace_back("retimed period (us):", FormatPeriod(s.framePeriod.value_or(0.0)));
     },
     false},
};

// Checks only that there is one entry per kind, not that the entries are in order.
static_assert(std::size(Reports) == StepKindCount);

} // namespace

const StepReport& ReportOf(StepKind kind) { return Reports[static_cast<size_t>(kind)]; }

} // namespace orvandel

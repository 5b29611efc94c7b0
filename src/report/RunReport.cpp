/*
 * Builds the run report's JSON line for one file from a FileRun: the run's metadata and settings,
 * the input's size, record count and digest, then each step's results and written files. File
 * names are made relative to the report's folder and passed through NameJson. run.result must
 * point to the run's result when this is called.
 */
#include "report/RunReport.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "report/Format.h"
#include "report/StepReports.h"
#include "version/Version.h"

namespace orvandel {

namespace {

using json = nlohmann::ordered_json;

// UTC, ISO 8601 with milliseconds: 2026-12-12T18:50:01.123Z.
std::string IsoTime(std::chrono::system_clock::time_point when) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    std::tm utc{};
    // Whole seconds go to the calendar conversion and the remaining milliseconds are printed as
    // the fraction; tm counts years from 1900 and months from 0, hence the additions.
    UtcCalendarTime(millis / 1000, utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis % 1000));
    return text;
}

} // namespace

nlohmann::ordered_json ReportLine(const FileRun& run) {
    const RunResult& result = *run.result;
    json line;
    line["tool"] = run.tool;
    line["version"] = ORVANDEL_VERSION;
    line["reportVersion"] = ReportVersion;
    line["arguments"] = run.commandLine;
    line["started"] = IsoTime(run.started);
    line["seconds"] = run.seconds;
    line["settings"] = SettingsJson(run.choices);
    const auto named = [&](const std::string& name) { return NameJson(PathRelativeTo(name, run.reportFolder)); };
    json input = named(run.fileName);
    if (result.input.opened) {
        input["size"] = result.input.size;
        input["records"] = result.input.records;
        input["hasHeader"] = result.input.hasHeader;
        // An empty digest is reported as null rather than an empty string.
        input["sha256"] = result.input.sha256.empty() ? json(nullptr) : json(result.input.sha256);
    } else {
        // An input that could not be opened still gets all four keys, as null, so every line has
        // the same shape.
        input["size"] = input["records"] = input["hasHeader"] = input["sha256"] = nullptr;
    }
    line["input"] = input;
    json steps = json::array();
    for (const StepResult& step : result.steps) {
        json outputs = json::array();
        for (const WrittenFile& file : step.files) {
            json output = named(file.name);
            output["size"] = file.size;
            output["records"] = file.records;
            output["sha256"] = file.sha256;
            outputs.push_back(std::move(output));
        }
        json results = json::object();
        ReportOf(step.kind).reportResults(step, results);
        steps.push_back({{"name", step.Row().key}, {"results", results}, {"outputs", outputs}});
    }
    line["steps"] = steps;
    line["complete"] = result.Complete();
    line["warnings"] = WarningsJson(result.warnings);
    if (!result.Complete()) {
        // failedStep is null when the run stopped without a step failing.
        line["failedStep"] = result.Failed() ? json(StepOf(*result.failedStep).key) : json(nullptr);
        line["messages"] = run.messages;
    }
    return line;
}

std::string ReportLineText(const FileRun& run) { return JsonLine(ReportLine(run)); }

} // namespace orvandel

/*
 * Builds what process --report and --changes write for one file: a JSON line from a FileRun and
 * its chain outcome, and CSV rows for the changes each step made. ProvenanceFile is used as
 * Create, any Appends, then Commit, with text going through a 64 KiB BlockWriter into an
 * OutputFile. ReportLine dereferences the FileRun's outcome and results pointers, which the caller
 * must set. It names steps with StepKey, as ChangeLogRows does.
 */
#include "cli/RunReport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "cli/ChangeLog.h"
#include "platform/File.h"

namespace orvandel::cli {

namespace {

using json = nlohmann::ordered_json;

// UTC, ISO 8601 with milliseconds: 2026-12-12T18:50:01.123Z.
std::string IsoTime(std::chrono::system_clock::time_point when) {
    // Whole milliseconds since the epoch; seconds and the millisecond part both come from this one
    // count, so 1500 ms prints as second 1 and ".500".
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    // gmtime_r fills the local tm, so threads formatting at once share no static result.
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis % 1000));
    return text;
}

// A number that JSON can hold, or null.
json Number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json Settings(const ProcessArguments& p) {
    return {{"removeDuplicates", p.removeDuplicates},
            {"maxInterval", p.maxInterval},
            {"backtrack", p.backtrack},
            {"fields", p.fields},
            {"frameRate", p.pal ? "pal" : "ntsc"},
            {"order", p.order},
            {"smooth", p.smooth},
            {"noBinning", p.noBinning},
            {"framePeriod", p.hasFramePeriod ? Number(p.framePeriod) : json(nullptr)},
            {"finalOnly", p.finalOnly},
            {"dryRun", p.dryRun}};
}

json StepResults(ChainStep step, const ChainResults& results) {
    switch (step) {
    case ChainStep::DuplicateRemoval: return {{"duplicatesFound", results.duplicatesFound}};
    case ChainStep::FieldsCorrection: return {{"fieldsCorrected", results.fieldsCorrected}};
    case ChainStep::OrderCorrection: return {{"outOfOrderFound", results.outOfOrderFound}};
    case ChainStep::Smoothing:
        return {{"framePeriod", Number(results.framePeriod)},
                {"shift",
                 {{"largest", results.shift.largest},
                  {"mean", Number(results.shift.mean)},
                  {"beyondHalfPeriod", results.shift.beyondHalfPeriod}}}};
    }
    // A step value not in the switch gets an empty object.
    return json::object();
}

} // namespace

int ProvenanceFile::Create(const std::string& name) {
    path = name;
    struct stat info;
    // A folder under the name is refused with EISDIR before anything is created.
    if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
    if (int error = file.Create(name); error != 0) return error;
    BlockWriter::Options options;
    options.blockSize = 1u << 16;
    options.failureText = "Error writing " + name + ", Error = ";
    // The writer exists only once the file is created; Append does nothing without it.
    blocks = std::make_unique<BlockWriter>(file, options);
    return 0;
}

void ProvenanceFile::Append(const std::string& text) {
    if (blocks) blocks->Append(text.data(), text.size());
}

int ProvenanceFile::Commit() {
    // A file never created, or one whose writes failed, returns -1; after a success blocks is
    // null, so a second Commit also returns -1.
    if (!blocks || blocks->Finish() != 0) return -1;
    blocks.reset();
    try {
        file.Commit();
    } catch (const FileException& e) {
        std::string text = "Error closing " + path + ", Error = ";
        ReportOsError(text.c_str(), e.OsError(), path);
        return -1;
    }
    return 0;
}

void CapturingMessageSink::Show(const std::string& text) {
    messages.push_back(text);
    // Forwarded to the sink that was current when this one was constructed, so the message is
    // still shown.
    previous->Show(text);
}

const char* StepKey(ChainStep step) {
    switch (step) {
    case ChainStep::DuplicateRemoval: return "duplicates";
    case ChainStep::FieldsCorrection: return "fields";
    case ChainStep::OrderCorrection: return "order";
    case ChainStep::Smoothing: return "smoothing";
    }
    return "";
}

nlohmann::ordered_json ReportLine(const CliArguments& arguments, const FileRun& run) {
    const ChainOutcome& outcome = *run.outcome;
    json line;
    line["tool"] = "orvandel-cli";
    line["version"] = ProgramVersion();
    line["arguments"] = arguments.commandLine;
    line["started"] = IsoTime(run.started);
    line["seconds"] = run.seconds;
    line["settings"] = Settings(arguments.process);
    json input = {{"name", run.fileName}};
    if (outcome.input.opened) {
        input["size"] = outcome.input.size;
        input["records"] = outcome.input.records;
        input["hasHeader"] = outcome.input.hasHeader;
        // An empty digest is written as null rather than an empty string.
        input["sha256"] = outcome.input.sha256.empty() ? json(nullptr) : json(outcome.input.sha256);
    } else {
        // An input that was not opened keeps the same keys, all null, so every line has one shape.
        input["size"] = input["records"] = input["hasHeader"] = input["sha256"] = nullptr;
    }
    line["input"] = input;
    json steps = json::array();
    for (const ChainStepFiles& step : outcome.steps) {
        json outputs = json::array();
        for (const WrittenFile& file : step.files)
            outputs.push_back({{"name", file.name},
                               {"size", file.size},
                               {"records", file.records},
                               {"sha256", file.sha256}});
        // Each step's results come from the one ChainResults, with StepResults picking the fields
        // of that step.
        steps.push_back({{"name", StepKey(step.step)}, {"results", StepResults(step.step, *run.results)},
                         {"outputs", outputs}});
    }
    line["steps"] = steps;
    line["complete"] = outcome.Complete();
    if (!outcome.Complete()) {
        // failedStep names a step only when one failed; other incomplete runs get null. The
        // captured messages are written only for incomplete runs.
        line["failedStep"] =
            outcome.status == ChainStatus::StepFailed ? json(StepKey(outcome.failedStep)) : json(nullptr);
        line["messages"] = run.messages;
    }
    return line;
}

std::string ChangeLogRows(const std::string& fileName, const ChainOutcome& outcome, const ProcessingChain& chain) {
    std::string rows;
    for (const ChainStepFiles& step : outcome.steps) {
        // Only the three correcting steps keep a change list; smoothing maps to null and is
        // skipped.
        const std::vector<Change>* changes = step.step == ChainStep::DuplicateRemoval   ? &chain.Duplicates().Changes()
                                             : step.step == ChainStep::FieldsCorrection ? &chain.Fields().Changes()
                                             : step.step == ChainStep::OrderCorrection  ? &chain.Order().Changes()
                                                                                         : nullptr;
        if (!changes) continue;
        // Rows follow the outcome's step order, and within a step the order of Changes().
        for (const Change& change : *changes) rows += ChangeLogLine(RowOf(fileName, StepKey(step.step), change));
    }
    return rows;
}

} // namespace orvandel::cli

/*
 * Turns each change a step made into a ChangeRow and each row into one CSV line. ChangeLogRows
 * walks a run's steps in order and then each step's changes in order, but writes no header:
 * ChangeLogHeader gives that separately, so a caller writes it once before the rows.
 */
#include "report/ChangeLog.h"

namespace orvandel {

ChangeRow RowOf(const std::string& input, const std::string& step, const Change& change) {
    ChangeRow row;
    row.input = input;
    row.step = step;
    row.record = change.record;
    row.oldTimestamp = static_cast<int64_t>(change.oldTimestamp);
    // A removed record has no place or new time in the output, so both stay empty and print as
    // empty fields.
    if (change.position != Removed) {
        row.position = change.position;
        row.newTimestamp = static_cast<int64_t>(change.newTimestamp);
    }
    if (change.relatedRecord != NoRecord) row.relatedRecord = change.relatedRecord;
    return row;
}

std::string ChangeLogRows(const std::string& fileName, const RunResult& result) {
    std::string rows;
    for (const StepResult& step : result.steps)
        for (const Change& change : step.changes) rows += ChangeLogLine(RowOf(fileName, step.Row().key, change));
    return rows;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Each quote is doubled and the whole field wrapped in quotes: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string ChangeLogHeader() { return "input,step,record,position,oldTimestamp,newTimestamp,relatedRecord\r\n"; }

std::string ChangeLogLine(const ChangeRow& row) {
    // A missing optional value prints as an empty field, so a removed record reads like
    // in.qvt,duplicates,5,,1000,,4.
    const auto optional = [](const auto& value) { return value ? std::to_string(*value) : std::string(); };
    return CsvField(row.input) + "," + row.step + "," + std::to_string(row.record) + "," + optional(row.position) +
           "," + std::to_string(row.oldTimestamp) + "," + optional(row.newTimestamp) + "," +
           optional(row.relatedRecord) + "\r\n";
}

} // namespace orvandel

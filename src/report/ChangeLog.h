// Rows of a change log: one per change a correction made to a recording (a
// duplicate removed, a field moved, a record restamped), as process
// --changes writes them and sample --faults lists the faults it planted.
// CSV with a header row, quoted as RFC 4180 says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chain/ProcessingChain.h"
#include "corrections/RecordSequence.h"

namespace orvandel {

struct ChangeRow {
    std::string input;                    // the input file
    std::string step;                     // "duplicates", "fields" or "order"
    uint32_t record = 0;                  // the input record, counted from 0
    std::optional<int64_t> position;      // in the step's output; none when removed
    int64_t oldTimestamp = 0;
    std::optional<int64_t> newTimestamp;  // none when removed
    std::optional<uint32_t> relatedRecord;  // the record repeated, or now followed
};

// The row of one change of a step: the step's name says what its columns hold.
ChangeRow RowOf(const std::string& input, const std::string& step, const Change& change);

// The header line and one line per row, each ending in CR LF.
std::string ChangeLogHeader();
std::string ChangeLogLine(const ChangeRow& row);
// The rows of a run: every change of each step that decided, in the order
// made.
std::string ChangeLogRows(const std::string& fileName, const RunResult& result);

// A field quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

} // namespace orvandel

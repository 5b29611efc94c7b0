/*
 * Shows, for each file given, what the data file layer reads from it: type, header block, record
 * count, first and last timestamps and interval statistics. Each file becomes an indented text
 * block or one compact JSON line. RunInfo loops over the files and picks WriteText or WriteJson by
 * the json flag.
 */
#include "cli/InfoCommand.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "cli/CliMessages.h"
#include "cli/FileBatch.h"
#include "datafile/DataFile.h"
#include "datafile/FileTimestamps.h"
#include "intervals/IntervalStatistics.h"

namespace orvandel::cli {

namespace {

// Three decimals, rounded by printf: 33366.66667 becomes "33366.667".
std::string FormatMean(double mean) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", mean);
    return text;
}

void WriteText(std::ostream& out, const std::string& fileName, const FileTimestamps& facts) {
    out << fileName << "\n"
        << "  kind:            " << facts.fileType << " (" << FileTypeName(facts.fileType) << ")\n"
        << "  header block:    " << (facts.hasHeader ? "yes" : "no") << "\n"
        << "  records:         " << facts.timestamps.size() << "\n"
        << "  first timestamp: " << facts.timestamps.front() << "\n"
        << "  last timestamp:  " << facts.timestamps.back() << "\n";
    // One timestamp gives no interval, so the statistics are not computed and the block ends here.
    if (facts.timestamps.size() < 2) {
        out << "  intervals:       none (one record)\n";
        return;
    }
    IntervalStatistics s = ComputeIntervals(facts.timestamps);
    out << "  intervals (us):  min " << s.min << ", median " << s.median << ", mean " << FormatMean(s.mean)
        << ", max " << s.max << "\n"
        << "                   " << s.negative << " negative, " << s.zero << " zero, " << s.longCount
        << " of 500 ms or longer\n";
}

void WriteJson(std::ostream& out, const std::string& fileName, const FileTimestamps& facts) {
    // ordered_json keeps keys in the order assigned below, so every line lists them the same way.
    nlohmann::ordered_json line;
    line["file"] = fileName;
    line["fileType"] = facts.fileType;
    line["hasHeader"] = facts.hasHeader;
    line["records"] = facts.timestamps.size();
    line["firstTimestamp"] = facts.timestamps.front();
    line["lastTimestamp"] = facts.timestamps.back();
    if (facts.timestamps.size() < 2) {
        line["intervals"] = nullptr;
    } else {
        IntervalStatistics s = ComputeIntervals(facts.timestamps);
        line["intervals"] = {{"min", s.min},           {"median", s.median}, {"mean", s.mean},
                             {"max", s.max},           {"negative", s.negative},
                             {"zero", s.zero},         {"long", s.longCount}};
    }
    // dump(-1) writes one line with no indentation; the replace handler puts U+FFFD for invalid
    // UTF-8 in the file name instead of throwing.
    out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

} // namespace

int RunInfo(const CliArguments& arguments, std::ostream& out) {
    int exitCode = ExitSuccess;
    MessageSink& lines = *CurrentMessageSink();
    for (const std::string& fileName : arguments.files) {
        // Messages shown while this file is read go through a sink named after it, which wraps the
        // sink current before the loop and lasts only for this pass.
        NamedMessageSink named(lines, fileName);
        ScopedMessageSink installed(named);
        FileTimestamps facts;
        // A file that cannot be read sets the failure status, but the remaining files are still
        // shown.
        if (!ReadFileTimestamps(fileName, facts)) {
            exitCode = ExitFailure;
            continue;
        }
        if (arguments.json)
            WriteJson(out, fileName, facts);
        else
            WriteText(out, fileName, facts);
        out.flush();
    }
    return exitCode;
}

} // namespace orvandel::cli

#include "cli/InfoCommand.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "cli/FileBatch.h"
#include "datafile/DataFile.h"
#include "datafile/FileTimestamps.h"

namespace orvandel::cli {

namespace {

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
    nlohmann::json line;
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
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

} // namespace

IntervalStatistics ComputeIntervals(const std::vector<int64_t>& timestamps) {
    IntervalStatistics s;
    std::vector<int64_t> intervals;
    intervals.reserve(timestamps.size() - 1);
    // The sum of up to 2^31 intervals of up to 2^63 each needs more than 64 bits.
    __extension__ __int128 sum = 0;
    for (size_t i = 1; i < timestamps.size(); ++i) {
        const auto d = static_cast<int64_t>(
            TimestampDifference(static_cast<uint64_t>(timestamps[i]), static_cast<uint64_t>(timestamps[i - 1])));
        intervals.push_back(d);
        sum += d;
        if (d < 0) ++s.negative;
        if (d == 0) ++s.zero;
        if (d >= LongInterval) ++s.longCount;
    }
    auto [lowest, highest] = std::minmax_element(intervals.begin(), intervals.end());
    s.min = *lowest;
    s.max = *highest;
    s.mean = static_cast<double>(sum) / static_cast<double>(intervals.size());
    auto middle = intervals.begin() + static_cast<std::ptrdiff_t>((intervals.size() - 1) / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    s.median = *middle;
    return s;
}

int RunInfo(const CliArguments& arguments, std::ostream& out) {
    int exitCode = ExitSuccess;
    MessageSink& lines = *CurrentMessageSink();
    for (const std::string& fileName : arguments.files) {
        PrefixMessageSink named(lines, fileName);
        ScopedMessageSink installed(named);
        FileTimestamps facts;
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

#include "cli/VerifyCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Message.h"
#include "platform/Paths.h"
#include "platform/Sha256.h"
#include "report/Format.h"

namespace orvandel::cli {

namespace {

using nlohmann::json;

// A report line longer than this is no report line; so many such or
// otherwise broken lines end the reading of that report.
constexpr size_t LongestLine = 1u << 20;
constexpr int MostBrokenLines = 10;

// A file a report names, with the size and digest it had.
struct Named {
    std::string name;        // as the report shows it
    std::string path;        // where it is looked for
    std::optional<uint64_t> size;
    std::optional<std::string> sha256;  // none: the run could not take it
    bool refused = false;    // a NUL in its name
};

// The name of a file entry: its exact bytes when the report has them.
std::string NameOf(const json& entry) {
    if (entry.contains("nameBytes"))
        if (std::optional<std::string> bytes = FromBase64(entry.at("nameBytes").get<std::string>())) return *bytes;
    return entry.at("name").get<std::string>();
}

Named FileOf(const json& entry, const std::string& folder) {
    Named file;
    file.name = NameOf(entry);
    file.refused = file.name.find('\0') != std::string::npos;
    // Since version 2 names are relative to the report's folder.
    const bool relative = !folder.empty() && !file.name.empty() && file.name.front() != '/';
    file.path = relative ? JoinPath(folder, file.name) : file.name;
    if (!entry.at("size").is_null()) file.size = entry.at("size").get<uint64_t>();
    const json& digest = entry.at("sha256");
    if (digest.is_string() && !digest.get<std::string>().empty()) file.sha256 = digest.get<std::string>();
    return file;
}

// What a report line holds about files: the input and each output of each
// step. Throws json::exception for a line without the keys.
void FilesOf(const json& line, const std::string& reportFolder, std::vector<Named>& files) {
    const std::string folder = line.value("reportVersion", 1) >= 2 ? reportFolder : std::string();
    files.push_back(FileOf(line.at("input"), folder));
    for (const json& step : line.at("steps"))
        for (const json& output : step.at("outputs")) files.push_back(FileOf(output, folder));
    line.at("complete").get<bool>();
}

// Reads a report line by line, no line longer than LongestLine (a longer
// one comes as pieces of that length, each flagged).
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file(file) {}
    bool Next(std::string& line, bool& tooLong) {
        line.clear();
        tooLong = false;
        for (;;) {
            const int c = std::fgetc(file);
            if (c == EOF) return !line.empty();
            if (c == '\n') return true;
            if (line.size() == LongestLine) {
                tooLong = true;
                std::ungetc(c, file);
                return true;
            }
            line.push_back(static_cast<char>(c));
        }
    }

private:
    std::FILE* file;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A message line shows at most this much of what a broken line held.
std::string Shortened(std::string text) {
    if (text.size() > 160) text = text.substr(0, 160) + "...";
    return text;
}

} // namespace

int RunVerify(const CliArguments& arguments, std::ostream& out) {
    bool notAReport = false;
    std::vector<Named> files;
    for (const std::string& reportName : arguments.files) {
        std::unique_ptr<std::FILE, FileCloser> report(std::fopen(reportName.c_str(), "rb"));
        if (!report) {
            ShowMessage("orvandel-cli: " + reportName + ": cannot read the report (" + OsErrorText(errno) + ")");
            notAReport = true;
            continue;
        }
        const std::string folder = FolderOfPath(reportName);
        LineReader reader(report.get());
        std::string text;
        bool tooLong = false;
        int number = 0, lines = 0, broken = 0;
        const auto brokenLine = [&](const std::string& why) {
            ShowMessage("orvandel-cli: " + reportName + ":" + std::to_string(number) + ": not a run report line (" +
                        Shortened(why) + ")");
            notAReport = true;
            return ++broken < MostBrokenLines;
        };
        while (reader.Next(text, tooLong)) {
            ++number;
            if (tooLong) {
                if (!brokenLine("longer than 1 MB")) break;
                continue;
            }
            if (text.empty()) continue;
            ++lines;
            try {
                FilesOf(json::parse(text), folder, files);
            } catch (const json::exception& error) {
                if (!brokenLine(error.what())) break;
            }
        }
        if (broken >= MostBrokenLines)
            ShowMessage("orvandel-cli: " + reportName + ": not read further after " +
                        std::to_string(MostBrokenLines) + " broken lines");
        else if (lines == 0 && broken == 0)
            ShowMessage("orvandel-cli: " + reportName + ": not a run report (no report lines)");
        if (lines == 0) notAReport = true;
    }

    int ok = 0, changed = 0, missing = 0, unverified = 0;
    for (const Named& file : files) {
        const char* verdict = "OK";
        if (file.refused) {
            ShowMessage("orvandel-cli: a name with a NUL byte in it is refused: " + Shortened(file.name));
            verdict = "UNVERIFIED";
        } else if (!file.sha256 || !file.size) {
            verdict = "UNVERIFIED";  // the run could not take its digest
        } else {
            const FileDigest digest = DigestRegularFile(file.path, file.size);
            if (digest.status == 0) {
                if (digest.sha256 != *file.sha256) verdict = "CHANGED";
            } else if (digest.status == SizeDiffers) {
                verdict = "CHANGED";
            } else if (digest.status == NotARegularFile) {
                ShowMessage("orvandel-cli: " + file.path + ": not read, it is a " + PathKindName(digest.kind));
                verdict = "CHANGED";
            } else {
                if (digest.status != ENOENT)
                    ShowMessage("orvandel-cli: " + file.path + ": cannot be read (" + OsErrorText(digest.status) + ")");
                verdict = "MISSING";
            }
        }
        const std::string v = verdict;
        ok += v == "OK";
        changed += v == "CHANGED";
        missing += v == "MISSING";
        unverified += v == "UNVERIFIED";
        out << verdict << " " << file.name << "\n";
    }
    out << files.size() << (files.size() == 1 ? " file: " : " files: ") << ok << " OK, " << changed << " CHANGED, "
        << missing << " MISSING, " << unverified << " UNVERIFIED\n";
    if (notAReport) return ExitUsage;
    return changed + missing + unverified == 0 ? ExitSuccess : ExitFailure;
}

} // namespace orvandel::cli

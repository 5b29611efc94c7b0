#include "cli/VerifyCommand.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Message.h"
#include "platform/Sha256.h"

namespace orvandel::cli {

namespace {

using nlohmann::json;

// A file a report names, with the size and digest it had.
struct Named {
    std::string name;
    uint64_t size;
    std::string sha256;
};

// What a report line holds about files: the input (when the run read it)
// and each output of each step. Throws json::exception for a line without
// the keys.
void FilesOf(const json& line, std::vector<Named>& files) {
    const json& input = line.at("input");
    const std::string inputName = input.at("name").get<std::string>();
    if (!input.at("sha256").is_null())
        files.push_back({inputName, input.at("size").get<uint64_t>(), input.at("sha256").get<std::string>()});
    for (const json& step : line.at("steps"))
        for (const json& output : step.at("outputs"))
            files.push_back({output.at("name").get<std::string>(), output.at("size").get<uint64_t>(),
                             output.at("sha256").get<std::string>()});
    line.at("complete").get<bool>();
}

} // namespace

int RunVerify(const CliArguments& arguments, std::ostream& out) {
    bool notAReport = false;
    std::vector<Named> files;
    for (const std::string& reportName : arguments.files) {
        std::ifstream report(reportName, std::ios::binary);
        if (!report) {
            ShowMessage("orvandel-cli: " + reportName + ": cannot read the report (" + std::strerror(errno) + ")");
            notAReport = true;
            continue;
        }
        std::string text;
        int number = 0;
        int lines = 0;
        while (std::getline(report, text)) {
            ++number;
            if (text.empty()) continue;
            ++lines;
            try {
                FilesOf(json::parse(text), files);
            } catch (const json::exception& error) {
                ShowMessage("orvandel-cli: " + reportName + ":" + std::to_string(number) +
                            ": not a run report line (" + error.what() + ")");
                notAReport = true;
            }
        }
        if (lines == 0) {
            ShowMessage("orvandel-cli: " + reportName + ": not a run report (no report lines)");
            notAReport = true;
        }
    }

    int ok = 0, changed = 0, missing = 0;
    for (const Named& file : files) {
        std::string digest;
        uint64_t size = 0;
        const int error = DigestFile(file.name, digest, size);
        const char* verdict = "OK";
        if (error != 0) {
            if (error != ENOENT)
                ShowMessage("orvandel-cli: " + file.name + ": cannot be read (" + std::strerror(error) + ")");
            verdict = "MISSING";
            ++missing;
        } else if (size != file.size || digest != file.sha256) {
            verdict = "CHANGED";
            ++changed;
        } else {
            ++ok;
        }
        out << verdict << " " << file.name << "\n";
    }
    out << files.size() << (files.size() == 1 ? " file: " : " files: ") << ok << " OK, " << changed << " CHANGED, "
        << missing << " MISSING\n";
    if (notAReport) return ExitUsage;
    return changed + missing == 0 ? ExitSuccess : ExitFailure;
}

} // namespace orvandel::cli

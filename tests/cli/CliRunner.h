// Runs the built orvandel-cli and captures what it printed and its exit status.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvandel::test {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    std::vector<std::string> OutLines() const;
    std::vector<std::string> ErrLines() const;
    // Every stdout line parsed as JSON.
    std::vector<nlohmann::json> JsonLines() const;
};

// Runs the binary with `arguments`, in `workingDirectory` when not empty,
// with stdin from /dev/null and stdout and stderr captured in files (stdout
// goes to `stdoutPath` instead when it is given, and is then not captured).
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& workingDirectory = {},
              const std::string& stdoutPath = {});

// A whole file, read in one piece (fast enough for samples of megabytes).
std::string ReadWholeFile(const std::string& path);

// The same with stderr on a pseudo-terminal; `err` holds what the terminal
// received.
CliRun RunCliOnTerminal(const std::vector<std::string>& arguments);

} // namespace orvandel::test

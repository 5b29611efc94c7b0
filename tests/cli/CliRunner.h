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

// A run of the binary that goes on while the test watches it: started in
// `workingDirectory` with stdin from /dev/null and stdout and stderr in files
// of its own, except the standard descriptors in `closed`, which the program
// finds closed. A run still going when the object is destroyed is killed
// (SIGKILL; on Windows, terminated) and reaped, so that no test leaves one
// behind.
class StartedCli {
public:
    StartedCli(const std::vector<std::string>& arguments, const std::string& workingDirectory,
               const std::vector<int>& closed = {});
    ~StartedCli();
    StartedCli(const StartedCli&) = delete;
    StartedCli& operator=(const StartedCli&) = delete;

    int Pid() const { return pid; }
    // Sends the run what a terminal's Ctrl+C or Ctrl+Break sends: SIGINT, or
    // on Windows a Ctrl+Break console event (the run has a process group of
    // its own on the test's console, which the test takes when it has none).
    // False when it could not be sent.
    bool Interrupt();
    // Whether the run has ended (then Wait returns at once).
    bool HasEnded();
    // Waits for the end: the wait status (see waitpid; on Windows, the exit
    // code).
    int Wait();
    // Waits for the end: the exit code (128 + the signal's number after a
    // signal).
    int ExitCode();
    std::string Out() const;
    std::string Err() const;

private:
    std::string captureFolder;
    int pid = -1;
#ifdef _WIN32
    void* process = nullptr;  // the process's handle
#endif
    bool reaped = false;
    int status = 0;
};

// A whole file, read in one piece (fast enough for samples of megabytes).
std::string ReadWholeFile(const std::string& path);

// The same with stderr on a pseudo-terminal; `err` holds what the terminal
// received.
CliRun RunCliOnTerminal(const std::vector<std::string>& arguments);

} // namespace orvandel::test

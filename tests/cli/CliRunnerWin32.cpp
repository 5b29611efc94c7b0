// CliRunner.h on Windows: the program is started with CreateProcessW, its
// standard handles on NUL and on files, and its arguments quoted as the C
// library of the started program parses them.
#include "cli/CliRunner.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/Fixture.h"

namespace orvandel::test {

namespace {

namespace fs = std::filesystem;

// Splits on '\n' only; the last line needs no newline, and a '\r' before '\n' stays in its line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Converts UTF-8 to UTF-16; the first call only measures the length and the second fills the
// string.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

// One argument as CommandLineToArgvW and the C library read it back.
std::wstring Quoted(const std::wstring& argument) {
    // An argument is left bare only when it is not empty and has no blank, quote or newline; an
    // empty one becomes "" so it still counts as an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote; other backslashes
        // stay as they are. For example x\" becomes "x\\\"" inside the quotes.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes are doubled so that the closing quote is not escaped: "C:\my dir\"
    // becomes "C:\my dir\\".
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

HANDLE Inheritable(const std::wstring& path, bool write) {
    // The handle is inheritable so the child receives it, and the share modes let the test read
    // the files while the child writes them.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE handle = ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                  write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a standard handle for the program");
    return handle;
}

// Gives the test a console of its own when it has none, for the console
// events of Interrupt; the test's own standard handles stay as they are.
void TakeAConsole() {
    if (GetConsoleWindow()) return;
    HANDLE standard[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
    if (!AllocConsole()) return;
    // The standard handles saved before AllocConsole are put back, so the test's own output keeps
    // going where it went before.
    SetStdHandle(STD_INPUT_HANDLE, standard[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, standard[1]);
    SetStdHandle(STD_ERROR_HANDLE, standard[2]);
}

// Starts the program; the caller closes the process handle. A started run
// (`group`) has a process group of its own, on the test's console.
HANDLE Start(const std::vector<std::string>& arguments, const std::string& workingDirectory,
             const std::string& outPath, const std::string& errPath, const std::vector<int>& closed,
             bool group = false) {
    std::wstring commandLine = Quoted(Wide(ORVANDEL_CLI_PATH));
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));
    HANDLE handles[3] = {Inheritable(L"NUL", false), Inheritable(Wide(outPath), true),
                         Inheritable(Wide(errPath), true)};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE* targets[3] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    // A descriptor listed in closed gets INVALID_HANDLE_VALUE, so the program finds that standard
    // handle missing.
    for (int fd = 0; fd < 3; ++fd) {
        bool isClosed = false;
        for (int c : closed) isClosed = isClosed || c == fd;
        *targets[fd] = isClosed ? INVALID_HANDLE_VALUE : handles[fd];
    }
    PROCESS_INFORMATION started{};
    const std::wstring folder = Wide(workingDirectory);
    if (group) TakeAConsole();
    // Inheritance is on (TRUE) so the three handles pass to the child.
    const BOOL ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                     group ? CREATE_NEW_PROCESS_GROUP : 0, nullptr,
                                     folder.empty() ? nullptr : folder.c_str(), &startup, &started);
    // The parent's copies are closed whether or not the start succeeded; only the child keeps the
    // files open.
    for (HANDLE handle : handles) ::CloseHandle(handle);
    if (!ok) throw std::runtime_error("cannot start " + std::string(ORVANDEL_CLI_PATH));
    ::CloseHandle(started.hThread);
    return started.hProcess;
}

// Blocks until the process ends, then returns its exit code, or the code given to
// TerminateProcess.
int ExitCodeOf(HANDLE process) {
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

} // namespace

std::string ReadWholeFile(const std::string& path) {
    // The path is read as UTF-8 through u8string rather than in the system's ANSI code page.
    std::ifstream in(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::vector<std::string> CliRun::OutLines() const { return SplitLines(out); }
std::vector<std::string> CliRun::ErrLines() const { return SplitLines(err); }

std::vector<nlohmann::json> CliRun::JsonLines() const {
    std::vector<nlohmann::json> objects;
    for (const std::string& line : OutLines()) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

CliRun RunCli(const std::vector<std::string>& arguments, const std::string& workingDirectory,
              const std::string& stdoutPath) {
    TempDir capture;
    const std::string outPath = stdoutPath.empty() ? capture.File("stdout") : stdoutPath;
    const std::string errPath = capture.File("stderr");
    HANDLE process = Start(arguments, workingDirectory, outPath, errPath, {});
    CliRun run;
    // Waits for the run to end before the captured files are read.
    run.exitCode = ExitCodeOf(process);
    ::CloseHandle(process);
    if (stdoutPath.empty()) run.out = ReadWholeFile(outPath);
    run.err = ReadWholeFile(errPath);
    return run;
}

StartedCli::StartedCli(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                       const std::vector<int>& closed) {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && captureFolder.empty(); ++attempt) {
        // Tries up to 100 random names; create_directory fails on a name that already exists, and
        // the next attempt draws a new one.
        const fs::path candidate = fs::temp_directory_path() / ("orvandel-cli-run-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) captureFolder = candidate.string();
    }
    if (captureFolder.empty()) throw std::runtime_error("cannot create a temporary folder");
    // The run gets a process group of its own, so Interrupt can reach it alone.
    process = Start(arguments, workingDirectory, captureFolder + "/stdout", captureFolder + "/stderr", closed, true);
    // With CREATE_NEW_PROCESS_GROUP the group's id is the process id, which Interrupt passes on.
    pid = static_cast<int>(::GetProcessId(process));
}

StartedCli::~StartedCli() {
    if (!reaped) {
        ::TerminateProcess(process, 137);
        Wait();
    }
    ::CloseHandle(process);
    std::error_code error;
    fs::remove_all(captureFolder, error);
}

bool StartedCli::HasEnded() {
    // A zero timeout only checks whether the process has ended; Wait then fills status without
    // blocking.
    if (!reaped && ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) Wait();
    return reaped;
}

int StartedCli::Wait() {
    if (!reaped) {
        status = ExitCodeOf(process);
        reaped = true;
    }
    return status;
}

// On Windows the stored status is already the exit code.
int StartedCli::ExitCode() { return Wait(); }

// Sends Ctrl+Break to the run's process group, whose id is the pid.
bool StartedCli::Interrupt() { return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid)) != 0; }

std::string StartedCli::Out() const { return ReadWholeFile(captureFolder + "/stdout"); }
std::string StartedCli::Err() const { return ReadWholeFile(captureFolder + "/stderr"); }

// There is no pseudo-terminal here, so every call throws.
CliRun RunCliOnTerminal(const std::vector<std::string>&) {
    throw std::runtime_error("no terminal to run on under Windows");
}

} // namespace orvandel::test

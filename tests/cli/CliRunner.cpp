/*
 * Runs the built binary at ORVANDEL_CLI_PATH on POSIX, with stdin on /dev/null and stdout and
 * stderr redirected into files that are read back once the process ends. RunCli and
 * RunCliOnTerminal wait until the run is over. StartedCli keeps the pid and its own mkdtemp folder
 * so a test can poll, interrupt and wait. Its reaped flag stops the code from waiting on one pid
 * twice, and its destructor kills and reaps any run still going before it removes the folder.
 */
#include "cli/CliRunner.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/Fixture.h"

// The child inherits the test's own environment through posix_spawn.
extern char** environ;

namespace orvandel::test {

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The pointers point into `all`'s strings, so `all` must outlive argv and stay unchanged; the
// trailing nullptr ends the list as exec expects.
std::vector<char*> ArgumentVector(std::vector<std::string>& all) {
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// A run killed by SIGKILL (9) gives 137, as a shell reports it; a status that is neither an exit
// nor a signal gives 128.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

// Opening at the end makes tellg the file's size, so one read fills the buffer; an empty file
// gives an empty string.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::vector<std::string> CliRun::OutLines() const { return SplitLines(out); }
std::vector<std::string> CliRun::ErrLines() const { return SplitLines(err); }

// An empty stdout gives no objects; any line that is not JSON makes parse throw.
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child changes folder before the program starts, so relative arguments resolve there.
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    std::vector<std::string> all{ORVANDEL_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ArgumentVector(all);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, ORVANDEL_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + std::string(ORVANDEL_CLI_PATH));

    int status = 0;
    // Waits until the child has ended, retrying only when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    CliRun run;
    run.exitCode = ExitCodeOf(status);
    // When stdout went to the caller's path, out stays empty.
    if (stdoutPath.empty()) run.out = ReadWholeFile(outPath);
    run.err = ReadWholeFile(errPath);
    return run;
}

StartedCli::StartedCli(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                       const std::vector<int>& closed) {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's name.
    std::string pattern = "/tmp/orvandel-cli-run-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    captureFolder = pattern;
    const std::string outPath = captureFolder + "/stdout", errPath = captureFolder + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in order, so a descriptor listed here is closed after its open and the
    // program finds it closed.
    for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    std::vector<std::string> all{ORVANDEL_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ArgumentVector(all);
    pid_t started = 0;
    const int spawned = posix_spawn(&started, ORVANDEL_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + std::string(ORVANDEL_CLI_PATH));
    // pid is set only once the spawn has succeeded.
    pid = started;
}

StartedCli::~StartedCli() {
    if (!reaped) {
        // SIGKILL cannot be caught; Wait then reaps the child so that no zombie is left.
        kill(pid, SIGKILL);
        Wait();
    }
    std::error_code error;
    std::filesystem::remove_all(captureFolder, error);
}

bool StartedCli::HasEnded() {
    if (reaped) return true;
    pid_t got;
    // With WNOHANG, waitpid returns 0 while the child runs, so reaped turns true only when the
    // child's own pid comes back.
    while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    reaped = got == pid;
    return reaped;
}

int StartedCli::Wait() {
    while (!reaped) {
        // Any error other than EINTR ends the loop with reaped still false, returning the last
        // status.
        if (waitpid(pid, &status, 0) == pid) reaped = true;
        else if (errno != EINTR) break;
    }
    return status;
}

// Waits first, so this blocks until the run ends.
int StartedCli::ExitCode() { return ExitCodeOf(Wait()); }

// True only if the signal was delivered; whether the run ends on it is up to the program.
bool StartedCli::Interrupt() { return kill(pid, SIGINT) == 0; }

std::string StartedCli::Out() const { return ReadWholeFile(captureFolder + "/stdout"); }
std::string StartedCli::Err() const { return ReadWholeFile(captureFolder + "/stderr"); }

// stderr is a pseudo-terminal, so the program sees a terminal there, while stdout still goes to a
// file.
CliRun RunCliOnTerminal(const std::vector<std::string>& arguments) {
    TempDir capture;
    const std::string outPath = capture.File("stdout");
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("no pseudo-terminal");

    std::vector<std::string> all{ORVANDEL_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ArgumentVector(all);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        // 127 is also the code after a failed execv, so both show up the same way to the test.
        if (out < 0 || in < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(slave, 2);
        // The child keeps only the slave side, as its stderr.
        close(master);
        execv(ORVANDEL_CLI_PATH, argv.data());
        _exit(127);
    }
    // With the slave closed in the parent, reads on the master end in EIO once the child's side
    // closes, instead of blocking.
    close(slave);
    // Drain the terminal while the program runs, so that it never blocks;
    // reading ends with EIO once the program has closed its side.
    CliRun run;
    char buffer[4096];
    for (;;) {
        ssize_t count = read(master, buffer, sizeof buffer);
        if (count > 0) {
            run.err.append(buffer, static_cast<size_t>(count));
            continue;
        }
        // A zero count or any other error also ends the drain.
        if (count < 0 && errno == EINTR) continue;
        break;
    }
    close(master);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = ExitCodeOf(status);
    run.out = ReadWholeFile(outPath);
    return run;
}

} // namespace orvandel::test

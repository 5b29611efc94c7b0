// Runs one command and prints its wall-clock time, its peak resident
// anonymous memory and its exit status:
//
//   bench-measure COMMAND [ARGS...]
//   -> "<seconds> <peak RssAnon in KiB> <exit status>"
//
// RssAnon counts the memory a process allocated and touched, not the pages of
// a mapped file, so the mapped input does not count. The kernel keeps no peak
// of it; it is read from /proc/PID/status every millisecond while the command
// runs. The command's standard output is discarded; its messages go to this
// program's standard error.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// RssAnon of `pid` in KiB, or -1 once it can no longer be read.
long ReadRssAnon(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }

    long peak = 0;
    int status = 0;
    for (;;) {
        // Read before reaping: once reaped, the numbers are gone.
        long rss = ReadRssAnon(child);
        if (rss > peak) peak = rss;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            std::perror("waitpid");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.4f %ld %d\n", seconds, peak, exitStatus);
    return 0;
}

/*
 * Startup helpers: closed standard descriptors get the null device, argv becomes strings, and the
 * processor count comes from the affinity mask, else the hardware thread count capped at 1024,
 * else 1.
 */
#include "platform/Process.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace orvandel {

int OpenMissingStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // A descriptor that answers fcntl is open, and any error other than EBADF leaves it alone,
        // so only a closed one is reopened.
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number: this one, as those below it are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return errno;
        if (opened != fd) {
            const int moved = ::dup2(opened, fd);
            // Saved before close, which may change errno.
            const int error = errno;
            ::close(opened);
            if (moved < 0) return error;
        }
    }
    return 0;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

int ProcessorCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        if (int count = CPU_COUNT(&allowed); count > 0) return count;
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(std::min(count, 1024u)) : 1;
}

} // namespace orvandel

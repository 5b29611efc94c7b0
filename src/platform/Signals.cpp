#include "platform/Signals.h"

#include <csignal>
#include <mutex>

namespace orvandel {

void IgnoreFileSizeSignal() {
    static std::once_flag done;
    std::call_once(done, [] {
        struct sigaction current = {};
        if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGXFSZ, &ignore, nullptr);
        }
    });
}

} // namespace orvandel

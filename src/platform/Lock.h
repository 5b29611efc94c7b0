// A re-entrant lock: the owner may take it again inside a call that holds it.
#pragma once

#include <mutex>

namespace orvandel {

class Lock {
public:
    void Enter() { mutex.lock(); }
    void Leave() { mutex.unlock(); }

    // std::lock_guard-style holder.
    class Holder {
    public:
        explicit Holder(Lock& lock) : lock(lock) { lock.Enter(); }
        ~Holder() { lock.Leave(); }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

    private:
        Lock& lock;
    };

private:
    std::recursive_mutex mutex;
};

} // namespace orvandel

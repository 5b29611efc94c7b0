/*
 * Descriptor I/O that loops until done: gathered writes that throw FileException on failure,
 * positioned reads that report a short file as false, and a close that returns its error code;
 * writes and closes consult fault injection first.
 */
#include "platform/posix/Descriptors.h"

#include <algorithm>
#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/FaultInjection.h"

namespace orvandel::posix {

void WriteAll(int fd, const ByteSpan* pieces, size_t count, const std::string& path) {
    // An injected fault fails the write before any byte is written.
    if (int error = fault::Check(FileOperation::Write, path)) throw FileException(error, FileOperation::Write, path);
    // Pieces go out at most 1024 at a time, in a local copy whose front can
    // be advanced past what a short write took.
    constexpr size_t chunk = 1024;
    struct iovec local[chunk];
    for (size_t first = 0; first < count; first += chunk) {
        const size_t n = std::min(count - first, chunk);
        for (size_t k = 0; k < n; ++k)
            local[k] = {const_cast<void*>(pieces[first + k].data), pieces[first + k].size};
        size_t at = 0;
        while (at < n) {
            ssize_t put = ::writev(fd, local + at, static_cast<int>(n - at));
            if (put < 0) {
                if (errno == EINTR) continue;
                throw FileException(errno, FileOperation::Write, path);
            }
            // A write that takes nothing and names no error cannot make progress.
            if (put == 0) throw FileException(-1, FileOperation::Write, path);
            auto left = static_cast<size_t>(put);
            // Skips the whole pieces the write took, zero-length ones included: pieces of 10 and
            // 20 bytes with put 15 leave at 1 and left 5, so the second piece resumes 5 bytes in.
            while (at < n && left >= local[at].iov_len) {
                left -= local[at].iov_len;
                ++at;
            }
            if (at < n) {
                local[at].iov_base = static_cast<uint8_t*>(local[at].iov_base) + left;
                local[at].iov_len -= left;
            }
        }
    }
}

bool ReadAllAt(int fd, void* buffer, size_t count, uint64_t offset) {
    auto* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t got = ::pread(fd, at, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means end of file before count bytes were read, which also fails.
        if (got <= 0) return false;
        at += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

int CloseChecked(int fd, const std::string& path) {
    int error = fault::Check(FileOperation::Close, path);
    // The descriptor is closed even when a fault is injected; an injected error comes first, and
    // EINTR from close is not reported.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error;
}

} // namespace orvandel::posix

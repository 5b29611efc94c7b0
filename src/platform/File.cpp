#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "platform/Signals.h"

namespace orvandel {

FileException::FileException(int osError, std::string operation, std::string fileName)
    : osError(osError), operation(std::move(operation)), fileName(std::move(fileName)) {
    text = "file " + this->operation + " failed on " + this->fileName + ", error " + std::to_string(osError) + " (" +
           this->fileName + ": " + OsErrorText(osError) + ")";
}

File::~File() {
    if (fd >= 0) ::close(fd);
}

File::File(File&& other) noexcept : fd(other.fd), path(std::move(other.path)) { other.fd = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.fd;
        path = std::move(other.path);
        other.fd = -1;
    }
    return *this;
}

int File::Open(const std::string& filePath, Mode mode) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    path = filePath;
    if (int error = fault::Check(mode == Mode::Read ? fault::Operation::Open : fault::Operation::Create,
                                 filePath))
        return error;
    if (mode == Mode::Create) IgnoreFileSizeSignal();
    int flags = mode == Mode::Read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
    int opened;
    do {
        opened = ::open(filePath.c_str(), flags | O_CLOEXEC, 0666);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return errno != 0 ? errno : -1;
    fd = opened;
    if (mode == Mode::Read) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

uint64_t File::GetLength() const {
    struct stat info;
    if (::fstat(fd, &info) != 0) throw FileException(errno, "length", path);
    return static_cast<uint64_t>(info.st_size);
}

FileState File::GetState() const {
    struct stat info;
    if (::fstat(fd, &info) != 0) throw FileException(errno, "stat", path);
    return {static_cast<uint64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
            static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

uint64_t File::Seek(int64_t offset, SeekFrom from) {
    int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (position < 0) throw FileException(errno, "seek", path);
    return static_cast<uint64_t>(position);
}

size_t File::Read(void* buffer, size_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fd, bytes + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileException(errno, "read", path);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void WriteAll(int fd, const struct iovec* pieces, int count, const std::string& path) {
    if (int error = fault::Check(fault::Operation::Write, path)) throw FileException(error, "write", path);
    // Pieces go out at most 1024 at a time, in a local copy whose front can
    // be advanced past what a short write took.
    constexpr int chunk = 1024;
    struct iovec local[chunk];
    for (int first = 0; first < count; first += chunk) {
        const int n = std::min(count - first, chunk);
        std::copy(pieces + first, pieces + first + n, local);
        int at = 0;
        while (at < n) {
            ssize_t put = ::writev(fd, local + at, n - at);
            if (put < 0) {
                if (errno == EINTR) continue;
                throw FileException(errno, "write", path);
            }
            // A write that takes nothing and names no error cannot make progress.
            if (put == 0) throw FileException(-1, "write", path);
            auto left = static_cast<size_t>(put);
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

void WriteAll(int fd, const void* buffer, size_t count, const std::string& path) {
    struct iovec piece = {const_cast<void*>(buffer), count};
    WriteAll(fd, &piece, 1, path);
}

bool ReadAllAt(int fd, void* buffer, size_t count, uint64_t offset) {
    auto* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t got = ::pread(fd, at, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

void File::Write(const void* buffer, size_t count) { WriteAll(fd, buffer, count, path); }

void File::Close() {
    if (fd < 0) return;
    int closing = fd;
    fd = -1;
    int error = fault::Check(fault::Operation::Close, path);
    // The descriptor is released whatever close reports.
    if (::close(closing) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) throw FileException(error, "close", path);
}

std::string File::GetFileName() const {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

} // namespace orvandel

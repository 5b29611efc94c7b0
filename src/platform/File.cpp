/*
 * Implements File on POSIX. Each object owns one descriptor, together with the path used in error
 * texts. Open returns an OS code, while the other operations throw FileException. Moves hand the
 * descriptor on and leave -1 behind, so exactly one object closes it. Reads and opens retry after
 * EINTR.
 */
#include "platform/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FaultInjection.h"
#include "platform/Signals.h"
#include "platform/posix/Descriptors.h"

namespace orvandel {

File::~File() {
    if (fd >= 0) ::close(fd);
}

// The source is left at -1, so its destructor does not close the moved descriptor.
File::File(File&& other) noexcept : fd(other.fd), path(std::move(other.path)) { other.fd = -1; }

File& File::operator=(File&& other) noexcept {
    // Without this guard, self-move would close the descriptor it keeps.
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.fd;
        path = std::move(other.path);
        other.fd = -1;
    }
    return *this;
}

int File::Open(const std::string& filePath, Mode mode) {
    // Reopening closes the previous descriptor first. `path` is replaced even when the open then
    // fails.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    path = filePath;
    // An armed fault returns before any system call; Read is checked as Open, and Create as
    // Create.
    if (int error = fault::Check(mode == Mode::Read ? FileOperation::Open : FileOperation::Create, filePath))
        return error;
    if (mode == Mode::Create) IgnoreFileSizeSignal();
    int flags = mode == Mode::Read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
    int opened;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started by exec; 0666 is reduced by the
        // umask.
        opened = ::open(filePath.c_str(), flags | O_CLOEXEC, 0666);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return errno != 0 ? errno : -1;
    fd = opened;
    // The hint's result is ignored: a refused hint does not fail Open.
    if (mode == Mode::Read) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

uint64_t File::GetLength() const {
    struct stat info;
    if (::fstat(fd, &info) != 0) throw FileException(errno, FileOperation::Length, path);
    return static_cast<uint64_t>(info.st_size);
}

FileState File::GetState() const {
    struct stat info;
    if (::fstat(fd, &info) != 0) throw FileException(errno, FileOperation::Stat, path);
    return {static_cast<uint64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
            static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

uint64_t File::Seek(int64_t offset, SeekFrom from) {
    int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (position < 0) throw FileException(errno, FileOperation::Seek, path);
    return static_cast<uint64_t>(position);
}

size_t File::Read(void* buffer, size_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fd, bytes + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileException(errno, FileOperation::Read, path);
        }
        // A return of 0 means the end of the file: the bytes so far are returned, for example 10
        // of 100 requested.
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool File::ReadAt(void* buffer, size_t count, uint64_t offset) const {
    return fd >= 0 && posix::ReadAllAt(fd, buffer, count, offset);
}

void File::Write(const void* buffer, size_t count) {
    const ByteSpan piece{buffer, count};
    posix::WriteAll(fd, &piece, 1, path);
}

void File::WriteGathered(const ByteSpan* pieces, size_t count) { posix::WriteAll(fd, pieces, count, path); }

void File::Close() {
    if (fd < 0) return;
    // fd is cleared before closing, so a throw still leaves the object closed and the destructor
    // does not close it again.
    const int closing = fd;
    fd = -1;
    // The descriptor is released whatever close reports.
    if (int error = posix::CloseChecked(closing, path); error != 0) throw FileException(error, FileOperation::Close, path);
}

std::string File::GetFileName() const {
    // Only '/' separates: "a/b/c.dat" gives "c.dat", and a path with no slash is returned whole.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns errno from unlink, for example ENOENT when the file is absent.
int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

} // namespace orvandel

#include "platform/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <unistd.h>

#include "platform/FaultInjection.h"
#include "platform/posix/Descriptors.h"

namespace orvandel {

namespace {

std::atomic<bool> syncDefault{false};

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh hidden name in `folder`: short, so that the rename stays inside
// one file system and a long final name still leaves room for it.
std::string HiddenName(const std::string& folder) {
    static std::once_flag seeded;
    static uint64_t seed = 0;
    static std::atomic<uint64_t> counter{0};
    std::call_once(seeded, [] {
        std::random_device device;
        seed = (static_cast<uint64_t>(device()) << 32) ^ device() ^ static_cast<uint64_t>(::getpid());
    });
    // splitmix64 of the seed and a counter: every call a different name.
    uint64_t z = seed + (counter.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = (folder == "/" ? std::string() : folder) + "/.orvandel-";
    for (int i = 0; i < 6; ++i, z /= 62) name += letters[z % 62];
    return name;
}

// An unnamed file is linked through its entry in /proc, which needs no
// privilege; without /proc the files get hidden names from the start.
bool UnnamedFilesCanBeLinked() {
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

// Errors of an unnamed create that mean the file system (or the kernel)
// cannot make one; any other error is the folder's and is returned.
bool UnnamedNotSupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

int SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    const int error = ::fsync(dir) == 0 ? 0 : errno;
    ::close(dir);
    return error;
}

constexpr int NameAttempts = 100;

} // namespace

void OutputFile::SetSyncDefault(bool on) { syncDefault.store(on, std::memory_order_relaxed); }

OutputFile::OutputFile() : sync(syncDefault.load(std::memory_order_relaxed)) {}

OutputFile::~OutputFile() { Abandon(); }

int OutputFile::Create(const std::string& path) {
    Abandon();
    finalPath = path;
    IgnoreFileSizeSignal();
    if (int error = fault::Check(FileOperation::Create, path)) return error;

    const std::string folder = FolderOf(path);
    const std::string name = LastComponent(path);
    if (name.empty()) return EISDIR;
    long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax < 0) return errno != 0 ? errno : ENOENT;
    if (name.size() > static_cast<size_t>(nameMax)) return ENAMETOOLONG;

#ifdef O_TMPFILE
    if (UnnamedFilesCanBeLinked() && !fault::UnnamedFilesRefused()) {
        // New files get the usual permissions: 0666 less the process's mask.
        int created;
        do {
            created = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        } while (created < 0 && errno == EINTR);
        if (created >= 0) {
            fd = created;
            unnamed = true;
            return 0;
        }
        if (!UnnamedNotSupported(errno)) return errno;
    }
#endif

    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string hidden = HiddenName(folder);
        if (hidden.size() >= static_cast<size_t>(PATH_MAX)) return ENAMETOOLONG;
        // Held before the file exists, so that no moment leaves it behind; a
        // full table only loses the removal on a signal.
        held.Hold(hidden);
        const int created = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created >= 0) {
            fd = created;
            tempPath = hidden;
            return 0;
        }
        const int error = errno;
        held.Release();
        if (error != EEXIST && error != EINTR) return error;
    }
    return EEXIST;
}

void OutputFile::Write(const void* buffer, size_t count) {
    const ByteSpan piece{buffer, count};
    posix::WriteAll(fd, &piece, 1, finalPath);
}

void OutputFile::WriteGathered(const ByteSpan* pieces, size_t count) {
    posix::WriteAll(fd, pieces, count, finalPath);
}

void OutputFile::Commit() {
    if (fd < 0) {
        Abandon();
        throw FileException(EBADF, FileOperation::Close, finalPath);
    }
    if (sync) {
        int error = fault::Check(FileOperation::Sync, finalPath);
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        if (error != 0) {
            Abandon();
            throw FileException(error, FileOperation::Sync, finalPath);
        }
    }
    const std::string folder = FolderOf(finalPath);
    if (unnamed) {
        // A hidden name first: rename then replaces the final name in one
        // step, as it does for a file that had a name from the start.
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        int error = EEXIST;
        for (int attempt = 0; attempt < NameAttempts && error == EEXIST; ++attempt) {
            const std::string hidden = HiddenName(folder);
            held.Hold(hidden);
            if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                tempPath = hidden;
                error = 0;
            } else {
                error = errno;
                held.Release();
            }
        }
        if (error != 0) {
            Abandon();
            throw FileException(error, FileOperation::Rename, finalPath);
        }
    }
    const int closing = fd;
    fd = -1;
    if (int error = posix::CloseChecked(closing, finalPath); error != 0) {
        Abandon();
        throw FileException(error, FileOperation::Close, finalPath);
    }
    int error = fault::Check(FileOperation::Rename, finalPath);
    if (error == 0 && ::rename(tempPath.c_str(), finalPath.c_str()) != 0) error = errno;
    if (error != 0) {
        Abandon();
        throw FileException(error, FileOperation::Rename, finalPath);
    }
    tempPath.clear();
    held.Release();
    unnamed = false;
    if (sync) {
        error = fault::Check(FileOperation::Sync, finalPath);
        if (error == 0) error = SyncFolder(folder);
        if (error != 0) throw FileException(error, FileOperation::Sync, finalPath);
    }
}

void OutputFile::Abandon() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!tempPath.empty()) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
    }
    held.Release();
    unnamed = false;
}

} // namespace orvandel

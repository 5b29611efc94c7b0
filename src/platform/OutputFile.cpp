#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/FaultInjection.h"
#include "platform/File.h"
#include "platform/Signals.h"
#include "platform/posix/Descriptors.h"

namespace orvandel {

namespace {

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

// The process's file mode mask. It can only be read by setting it, so two
// threads creating files at once must not both do that: the second would
// read the first one's 0 and keep it.
mode_t ProcessUmask() {
    static std::mutex reading;
    std::lock_guard<std::mutex> hold(reading);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

OutputFile::~OutputFile() { Abandon(); }

int OutputFile::Create(const std::string& path) {
    Abandon();
    finalPath = path;
    IgnoreFileSizeSignal();
    if (int error = fault::Check(fault::Operation::Create, path)) return error;

    std::string folder = FolderOf(path);
    std::string name = LastComponent(path);
    if (name.empty()) return EISDIR;
    long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax < 0) return errno != 0 ? errno : ENOENT;
    if (name.size() > static_cast<size_t>(nameMax)) return ENAMETOOLONG;

    // A short hidden name beside the final one, so the rename stays inside
    // one file system and a long final name still leaves room for it.
    std::string pattern = (folder == "/" ? std::string() : folder) + "/.orvandel-XXXXXX";
    int created = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (created < 0) return errno != 0 ? errno : -1;
    // New files get the usual permissions (mkstemp gives 0600).
    const mode_t mask = ProcessUmask();
    ::fchmod(created, 0666 & ~mask);
    fd = created;
    tempPath = pattern;
    return 0;
}

void OutputFile::Write(const void* buffer, size_t count) {
    const ByteSpan piece{buffer, count};
    posix::WriteAll(fd, &piece, 1, finalPath);
}

void OutputFile::WriteGathered(const ByteSpan* pieces, size_t count) {
    posix::WriteAll(fd, pieces, count, finalPath);
}

void OutputFile::Commit() {
    int closing = fd;
    fd = -1;
    int error = posix::CloseChecked(closing, finalPath);
    if (error != 0) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
        throw FileException(error, FileOperation::Close, finalPath);
    }
    error = fault::Check(FileOperation::Rename, finalPath);
    if (error == 0 && ::rename(tempPath.c_str(), finalPath.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
        throw FileException(error, FileOperation::Rename, finalPath);
    }
    tempPath.clear();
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
}

} // namespace orvandel

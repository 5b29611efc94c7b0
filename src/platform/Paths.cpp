#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvandel {

namespace {

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

PathKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::Regular;
    if (S_ISDIR(mode)) return PathKind::Directory;
    if (S_ISFIFO(mode)) return PathKind::Fifo;
    if (S_ISCHR(mode)) return PathKind::CharacterDevice;
    if (S_ISBLK(mode)) return PathKind::BlockDevice;
    if (S_ISSOCK(mode)) return PathKind::Socket;
    return PathKind::Other;
}

// The folder part and the last component, split at the last '/'.
struct Split {
    std::string folder;  // "." for a name without one, "/" at the root
    std::string name;    // empty when the path ends in '/'
};
Split SplitPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The components of `path`, empty ones and "." dropped.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        at = slash + 1;
    }
    return parts;
}

std::string Joined(const std::string& folder, const std::string& name);

// The first `count` components joined, from the root or the current folder.
std::string Prefix(const std::vector<std::string>& parts, size_t count, bool absolute) {
    std::string prefix(absolute ? "/" : ".");
    for (size_t k = 0; k < count; ++k) prefix = Joined(prefix, parts[k]);
    return prefix;
}

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The real path of the longest existing prefix of `path`, followed by the
// rest of its components, ".." taking one back.
std::string Resolve(const std::string& path) {
    const std::vector<std::string> parts = Components(path);
    const bool absolute = !path.empty() && path[0] == '/';
    // The longest prefix that resolves.
    size_t existing = parts.size();
    std::string base;
    for (;; --existing) {
        const std::string prefix = Prefix(parts, existing, absolute);
        struct stat info;
        if (::stat(prefix.c_str(), &info) == 0 && (existing == parts.size() || S_ISDIR(info.st_mode))) {
            base = RealPath(prefix);
            if (!base.empty()) break;
        }
        if (existing == 0) return {};
    }
    std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(existing), parts.end());
    std::string result = base;
    for (const std::string& part : rest) {
        if (part == "..") {
            const size_t slash = result.find_last_of('/');
            result = slash == 0 || slash == std::string::npos ? "/" : result.substr(0, slash);
        } else {
            result = Joined(result, part);
        }
    }
    return result;
}

// Whether this process may write and search `folder`: 0 or the errno.
int WritableFolder(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// Whether `name` fits in `folder`: 0 or ENAMETOOLONG (or pathconf's errno).
int NameFits(const std::string& folder, const std::string& name) {
    errno = 0;
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax < 0) return errno;  // 0: no limit
    return name.size() > static_cast<size_t>(nameMax) ? ENAMETOOLONG : 0;
}

} // namespace

PathFacts InspectPath(const std::string& path) {
    PathFacts facts;
    if (path.empty() || HasNul(path)) {
        facts.error = path.empty() ? ENOENT : EINVAL;
        return facts;
    }
    struct stat link;
    facts.isSymlink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        facts.error = errno;
        facts.resolved = Resolve(path);
        return facts;
    }
    facts.exists = true;
    facts.kind = KindOf(info.st_mode);
    if (facts.isSymlink && facts.kind == PathKind::Regular) facts.kind = PathKind::SymlinkToRegular;
    facts.identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return facts;
}

bool SameFile(const PathFacts& a, const PathFacts& b) {
    if (a.exists != b.exists) return false;
    if (a.exists) return a.identity == b.identity;
    return !a.resolved.empty() && a.resolved == b.resolved;
}

int CheckCreatable(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (HasNul(path)) return EINVAL;
    if (path.size() >= static_cast<size_t>(PATH_MAX)) return ENAMETOOLONG;
    const Split split = SplitPath(path);
    if (split.name.empty()) return EISDIR;
    struct stat folder;
    if (::stat(split.folder.c_str(), &folder) != 0) return errno;
    if (!S_ISDIR(folder.st_mode)) return ENOTDIR;
    if (int error = NameFits(split.folder, split.name); error != 0) return error;
    if (int error = WritableFolder(split.folder); error != 0) return error;
    // A folder under the name itself; a link to one is replaced, as any link.
    struct stat existing;
    if (::lstat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return EISDIR;
    return 0;
}

int CreateFolders(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (HasNul(path)) return EINVAL;
    std::string prefix = path[0] == '/' ? "/" : "";
    for (const std::string& part : Components(path)) {
        prefix = prefix.empty() ? part : Joined(prefix, part);
        if (::mkdir(prefix.c_str(), 0777) == 0) continue;
        const int error = errno;
        struct stat info;
        if (error == EEXIST || error == EACCES || error == EROFS) {
            // Already there: it must be a folder to go on.
            if (::stat(prefix.c_str(), &info) == 0) {
                if (!S_ISDIR(info.st_mode)) return ENOTDIR;
                continue;
            }
        }
        return error;
    }
    return 0;
}

int CheckFoldersCreatable(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (HasNul(path)) return EINVAL;
    if (path.size() >= static_cast<size_t>(PATH_MAX)) return ENAMETOOLONG;
    const std::vector<std::string> parts = Components(path);
    const bool absolute = path[0] == '/';
    // The nearest existing ancestor (the path itself when it exists).
    size_t existing = parts.size();
    std::string ancestor;
    for (;; --existing) {
        ancestor = Prefix(parts, existing, absolute);
        struct stat info;
        if (::stat(ancestor.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return ENOTDIR;
            break;
        }
        if (errno != ENOENT) return errno;
        if (existing == 0) return ENOENT;
    }
    if (int error = WritableFolder(ancestor); error != 0) return error;
    // Each missing component must fit in a folder of that file system.
    for (size_t k = existing; k < parts.size(); ++k) {
        if (parts[k] == "..") return ENOENT;  // above a folder that is not there yet
        if (int error = NameFits(ancestor, parts[k]); error != 0) return error;
    }
    return 0;
}

} // namespace orvandel

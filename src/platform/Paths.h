// Looking at paths before anything is written: what a path names, whether
// two paths name the same file, and whether a file or folder could be
// created there. Nothing here creates or changes anything, except
// CreateFolders. Statuses follow the layer's convention (File.h): 0, or the
// errno a system call gives (EINVAL for a name with a NUL byte in it).
#pragma once

#include <cstdint>
#include <string>

namespace orvandel {

// What a path resolves to, through symbolic links.
enum class PathKind {
    None,              // nothing there (or it cannot be looked at)
    Regular,           // a regular file
    SymlinkToRegular,  // a symbolic link (or a chain of them) to a regular file
    Directory,
    Fifo,
    CharacterDevice,
    BlockDevice,
    Socket,
    Other,
};
// "regular file", "symbolic link", "directory", "FIFO", "character device",
// "block device", "socket", "special file", or "nothing".
const char* PathKindName(PathKind kind);

// Which file a path names: its device and inode.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct PathFacts {
    // Something is there, through symbolic links (stat found it).
    bool exists = false;
    // The last component is a symbolic link, whether it leads anywhere or
    // not (lstat). A link to anything but a regular file keeps the kind of
    // what it leads to.
    bool isSymlink = false;
    PathKind kind = PathKind::None;
    // What it resolves to, when it exists.
    FileIdentity identity;
    // When it does not exist: the real path of its nearest existing folder
    // followed by the rest of its components (for a path in an existing
    // folder, that folder's real path and the last component), which is
    // where a file written under this path would appear.
    std::string resolved;
    // 0 when it exists; else why stat failed (ENOENT: nothing there).
    int error = 0;
};

PathFacts InspectPath(const std::string& path);

// Whether two paths name the same file: equal identities when both exist,
// equal resolved paths when neither does.
bool SameFile(const PathFacts& a, const PathFacts& b);

// 0, or the errno creating a file at `path` would give, without creating
// anything: ENAMETOOLONG (the last component is longer than its folder
// allows, or the whole path longer than a path may be), ENOENT (no folder),
// ENOTDIR (the folder is not a folder), EACCES or EROFS (this process may
// not write or search the folder), EISDIR (a folder has the name, or the
// name ends in '/'). An existing file, FIFO, device or symbolic link (to
// anything) under the name gives 0: a written file replaces it.
int CheckCreatable(const std::string& path);

// Creates the folder `path` and every missing folder above it, as mkdir -p
// does. 0 (also when it exists already), or the errno (ENOTDIR when a part
// of it is not a folder).
int CreateFolders(const std::string& path);

// What a dry run checks of CreateFolders(path): 0 when `path` is a folder
// this process may write, or when its nearest existing ancestor is and the
// missing components fit; else the errno CreateFolders would give.
int CheckFoldersCreatable(const std::string& path);

// Names of paths, worked out from their text alone (and the current folder
// for a relative one); nothing is looked at on disk.
//
// The folder part of `path`: "." for a name without one.
std::string FolderOfPath(const std::string& path);
// `name` inside `folder`.
std::string JoinPath(const std::string& folder, const std::string& name);
// `path` as seen from `folder`, both taken from the current folder when
// relative: "b/x.qvt" for /a/b/x.qvt from /a, "../c/x.qvt" from /a/b. The
// whole path when none leads there (another drive).
std::string PathRelativeTo(const std::string& path, const std::string& folder);

} // namespace orvandel

// Names of paths from their text, and of kinds of paths: the same on every
// system, through the standard library's lexical path operations.
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"

namespace orvandel {

namespace fs = std::filesystem;

namespace {

fs::path FromUtf8(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string ToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// When fs::absolute fails, the path is only normalized, so a relative one stays relative; either
// way "." and ".." are removed from the text alone, with no link followed.
fs::path Absolute(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

} // namespace

// parent_path of "x.qvt" is empty, which gives "."; of "/a/x.qvt" it is "/a".
std::string FolderOfPath(const std::string& path) {
    const fs::path folder = FromUtf8(path).parent_path();
    return folder.empty() ? std::string(".") : ToUtf8(folder);
}

// operator/ keeps only `name` when it is absolute: JoinPath("/a", "/b") gives "/b".
std::string JoinPath(const std::string& folder, const std::string& name) { return ToUtf8(FromUtf8(folder) / FromUtf8(name)); }

std::string PathRelativeTo(const std::string& path, const std::string& folder) {
    const fs::path target = Absolute(FromUtf8(path));
    const fs::path relative = target.lexically_relative(Absolute(FromUtf8(folder)));
    // lexically_relative gives an empty path when no relative path leads there (different root
    // names), so the absolute target is returned instead.
    return relative.empty() ? ToUtf8(target) : ToUtf8(relative);
}

const char* PathKindName(PathKind kind) {
    switch (kind) {
    case PathKind::None: return "nothing";
    case PathKind::Regular: return "regular file";
    case PathKind::SymlinkToRegular: return "symbolic link";
    case PathKind::Directory: return "directory";
    case PathKind::Fifo: return "FIFO";
    case PathKind::CharacterDevice: return "character device";
    case PathKind::BlockDevice: return "block device";
    case PathKind::Socket: return "socket";
    case PathKind::Other: return "special file";
    }
    // Reached only for a value outside the listed enumerators.
    return "special file";
}

} // namespace orvandel

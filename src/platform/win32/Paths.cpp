#include "platform/Paths.h"

#include <cerrno>
#include <cwctype>
#include <functional>
#include <vector>

#include "platform/win32/Win32.h"

namespace orvandel {

// '\' and '/' both separate folders; a path may start with a drive ("C:\")
// or a share ("\\server\share\"). Names are compared without case, as the
// file systems of Windows compare them. A file's identity is its volume's
// serial number and its file index.

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr size_t LongestPath = 32767;

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Opens what `wide` names for looking only, through links; folders too.
HANDLE OpenForLooking(const std::wstring& wide) {
    return ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

// The full path, '\' separated, "." and ".." taken out; empty on failure.
std::wstring FullPath(const std::wstring& wide) {
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed) return {};
    full.resize(got);
    return full;
}

// How many characters of a full path are its root: "C:\", "\\server\share\",
// "\\?\C:\" or "\\?\UNC\server\share\".
size_t RootLength(const std::wstring& full) {
    size_t at = 0;
    if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        at = 8;
    } else if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) {
        at = 4;
    } else if (full.rfind(L"\\\\", 0) == 0) {
        at = 2;
    } else {
        return full.size() >= 3 && full[1] == L':' ? 3 : (full.empty() ? 0 : 1);
    }
    if (at == 4 && full.size() >= 7 && full[5] == L':') return 7;
    // A share: two more components.
    for (int parts = 0; parts < 2; ++parts) {
        const size_t slash = full.find(L'\\', at);
        if (slash == std::wstring::npos) return full.size();
        at = slash + 1;
    }
    return at;
}

// The components after the root, empty ones dropped.
std::vector<std::wstring> Components(const std::wstring& full, size_t root) {
    std::vector<std::wstring> parts;
    size_t at = root;
    while (at <= full.size()) {
        size_t slash = full.find(L'\\', at);
        if (slash == std::wstring::npos) slash = full.size();
        if (slash > at) parts.push_back(full.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

std::wstring Prefix(const std::wstring& full, size_t root, const std::vector<std::wstring>& parts, size_t count) {
    std::wstring prefix = full.substr(0, root);
    for (size_t k = 0; k < count; ++k) prefix += (k == 0 ? L"" : L"\\") + parts[k];
    return prefix;
}

// A path the wide API takes, whatever its length.
std::wstring Usable(const std::wstring& full) {
    if (full.size() < MAX_PATH - 12 || full.rfind(L"\\\\?\\", 0) == 0) return full;
    return full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

// The final path of an open handle, links resolved, without the "\\?\" prefix.
std::wstring FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD got = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (got == 0) return {};
        if (got < path.size()) {
            path.resize(got);
            if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
            if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
            return path;
        }
        path.assign(got + 1, L'\0');
    }
    return {};
}

PathKind KindOf(HANDLE handle, DWORD attributes) {
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: return PathKind::CharacterDevice;
    case FILE_TYPE_PIPE: return PathKind::Fifo;
    case FILE_TYPE_DISK:
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Directory : PathKind::Regular;
    default: return PathKind::Other;
    }
}

// The full path of the longest existing prefix of `path`, links resolved,
// followed by the rest of its components.
std::string Resolve(const std::wstring& wide) {
    const std::wstring full = FullPath(wide);
    if (full.empty()) return {};
    const size_t root = RootLength(full);
    const std::vector<std::wstring> parts = Components(full, root);
    for (size_t existing = parts.size();; --existing) {
        const std::wstring prefix = Prefix(full, root, parts, existing);
        HandleCloser opened{OpenForLooking(Usable(prefix))};
        if (opened.handle != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info;
            const bool folder = ::GetFileInformationByHandle(opened.handle, &info) &&
                                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (existing == parts.size() || folder) {
                std::wstring result = FinalPath(opened.handle);
                if (result.empty()) result = prefix;
                for (size_t k = existing; k < parts.size(); ++k) {
                    if (!result.empty() && result.back() != L'\\') result += L'\\';
                    result += parts[k];
                }
                return win32::ToUtf8(result);
            }
        }
        if (existing == 0) return {};
    }
}

// The attributes of what `wide` names, without following a link; false
// when nothing is there (the errno in `error`).
bool AttributesOf(const std::wstring& wide, DWORD& attributes, int& error) {
    attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return true;
    error = win32::LastErrno();
    return false;
}

// Whether this process may add files to `folder`: asking for that right
// checks the folder's permissions without creating anything.
int WritableFolder(const std::wstring& folder) {
    HandleCloser opened{::CreateFileW(folder.c_str(), FILE_ADD_FILE, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    return opened.handle == INVALID_HANDLE_VALUE ? win32::LastErrno() : 0;
}

} // namespace

namespace win32 {

int NameFits(const std::string& folder, const std::string& name) {
    std::wstring wideName, wideFolder;
    if (!ToWide(name, wideName) || !WidePath(folder.empty() ? "." : folder, wideFolder)) return EINVAL;
    for (wchar_t c : wideName)
        if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) return EINVAL;
    DWORD longest = 255;
    std::wstring volume(MAX_PATH + 1, L'\0');
    const std::wstring full = FullPath(wideFolder);
    if (!full.empty() && ::GetVolumePathNameW(full.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        DWORD component = 0;
        if (::GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, &component, nullptr, nullptr, 0) &&
            component > 0)
            longest = component;
    }
    return wideName.size() > longest ? ENAMETOOLONG : 0;
}

} // namespace win32

PathFacts InspectPath(const std::string& path) {
    PathFacts facts;
    std::wstring wide;
    if (path.empty() || HasNul(path) || !win32::WidePath(path, wide)) {
        facts.error = path.empty() ? ENOENT : EINVAL;
        return facts;
    }
    DWORD attributes = 0;
    int error = 0;
    facts.isSymlink = AttributesOf(wide, attributes, error) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    HandleCloser opened{OpenForLooking(wide)};
    if (opened.handle == INVALID_HANDLE_VALUE) {
        facts.error = win32::LastErrno();
        facts.resolved = Resolve(wide);
        return facts;
    }
    facts.exists = true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(opened.handle, &info)) {
        facts.kind = KindOf(opened.handle, info.dwFileAttributes);
        facts.identity = {info.dwVolumeSerialNumber,
                          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    } else {
        // A device or a pipe has no file index: its full name, without
        // case, stands for it.
        facts.kind = KindOf(opened.handle, 0);
        std::wstring name = FullPath(wide);
        for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
        facts.identity = {~uint64_t{0}, std::hash<std::wstring>{}(name)};
    }
    if (facts.isSymlink && facts.kind == PathKind::Regular) facts.kind = PathKind::SymlinkToRegular;
    return facts;
}

bool SameFile(const PathFacts& a, const PathFacts& b) {
    if (a.exists != b.exists) return false;
    if (a.exists) return a.identity == b.identity;
    if (a.resolved.empty() || b.resolved.empty()) return false;
    std::wstring wideA, wideB;
    if (!win32::ToWide(a.resolved, wideA) || !win32::ToWide(b.resolved, wideB)) return a.resolved == b.resolved;
    return ::CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

int CheckCreatable(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (HasNul(path)) return EINVAL;
    std::wstring wide;
    if (!win32::WidePath(path, wide)) return EINVAL;
    const std::wstring full = FullPath(wide);
    if (full.empty()) return ENOENT;
    if (full.size() >= LongestPath - 8) return ENAMETOOLONG;
    if (IsSeparator(wide.back())) return EISDIR;
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder: the root keeps its separator ("C:\", "\").
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (slash != std::string::npos && (slash == 0 || folder.back() == ':')) folder = path.substr(0, slash + 1);
    std::wstring wideFolder;
    if (!win32::WidePath(folder, wideFolder)) return EINVAL;
    DWORD attributes = 0;
    int error = 0;
    if (!AttributesOf(wideFolder, attributes, error)) return error;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
    if (int fits = win32::NameFits(folder, name); fits != 0) return fits;
    if (int writable = WritableFolder(wideFolder); writable != 0) return writable;
    // A folder under the name itself; a link to one is replaced, as any link.
    if (AttributesOf(wide, attributes, error) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return EISDIR;
    return 0;
}

int CreateFolders(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (HasNul(path)) return EINVAL;
    std::wstring wide;
    if (!win32::WidePath(path, wide)) return EINVAL;
    const std::wstring full = FullPath(wide);
    if (full.empty()) return ENOENT;
    const size_t root = RootLength(full);
    const std::vector<std::wstring> parts = Components(full, root);
    for (size_t count = 1; count <= parts.size(); ++count) {
        const std::wstring prefix = Usable(Prefix(full, root, parts, count));
        if (::CreateDirectoryW(prefix.c_str(), nullptr)) continue;
        const DWORD error = ::GetLastError();
        DWORD attributes = 0;
        int ignored = 0;
        if (AttributesOf(prefix, attributes, ignored)) {
            // Already there: it must be a folder to go on.
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
            continue;
        }
        return win32::ErrnoOf(error);
    }
    return 0;
}

int CheckFoldersCreatable(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (HasNul(path)) return EINVAL;
    std::wstring wide;
    if (!win32::WidePath(path, wide)) return EINVAL;
    const std::wstring full = FullPath(wide);
    if (full.empty()) return ENOENT;
    if (full.size() >= LongestPath - 8) return ENAMETOOLONG;
    const size_t root = RootLength(full);
    const std::vector<std::wstring> parts = Components(full, root);
    // The nearest existing ancestor (the path itself when it exists).
    size_t existing = parts.size();
    std::wstring ancestor;
    for (;; --existing) {
        ancestor = Usable(Prefix(full, root, parts, existing));
        DWORD attributes = 0;
        int error = 0;
        if (AttributesOf(ancestor, attributes, error)) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
            break;
        }
        if (error != ENOENT) return error;
        if (existing == 0) return ENOENT;
    }
    if (int error = WritableFolder(ancestor); error != 0) return error;
    // Each missing component must fit in a folder of that volume.
    const std::string ancestorName = win32::ToUtf8(ancestor);
    for (size_t k = existing; k < parts.size(); ++k) {
        if (int error = win32::NameFits(ancestorName, win32::ToUtf8(parts[k])); error != 0) return error;
    }
    return 0;
}

} // namespace orvandel

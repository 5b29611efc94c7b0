/*
 * Converts between UTF-8 and UTF-16 and turns UTF-8 paths into wide paths the file API accepts,
 * prefixing long ones. It also maps Windows error codes to errno values, wraps handles as CRT
 * descriptors, converts FILETIME to Unix seconds and nanoseconds, and writes whole buffers. Error
 * results come out as errno values, which the rest of the platform layer uses.
 */
#include "platform/win32/Win32.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <vector>

namespace orvandel::win32 {

// Two passes: the first measures the UTF-16 length, the second converts. MB_ERR_INVALID_CHARS
// makes any malformed byte fail the call instead of being replaced.
bool ToWide(const std::string& text, std::wstring& wide) {
    wide.clear();
    // Empty text is converted here because a zero-length call would return 0, which would read as
    // a failure.
    if (text.empty()) return true;
    // A NUL inside the text would convert, but would cut the name short when it is used as a C
    // string, so it is refused.
    if (text.find('\0') != std::string::npos) return false;
    const int size = static_cast<int>(text.size());
    const int count = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (count <= 0) return false;
    wide.resize(static_cast<size_t>(count));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), count) == count;
}

std::string ToUtf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    // A failed conversion gives an empty string, the same as empty input.
    if (count <= 0) return {};
    std::string text(static_cast<size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), count, nullptr, nullptr);
    return text;
}

bool WidePath(const std::string& path, std::wstring& wide) {
    if (!ToWide(path, wide)) return false;
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    // The plain API takes paths shorter than MAX_PATH (a folder's: 12 less,
    // for the 8.3 name of a file in it); longer ones need the prefix, which
    // only a full path takes.
    if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return true;
    // Called with no buffer, GetFullPathNameW returns the size needed, including the terminating
    // NUL.
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return true;
    std::wstring full(needed, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // On success got excludes the NUL and is less than needed. Any other result keeps the short
    // form.
    if (got == 0 || got >= needed) return true;
    full.resize(got);
    // A network path such as \\server\share\a becomes \\?\UNC\server\share\a; a drive path such as
    // C:\x becomes \\?\C:\x.
    if (full.rfind(L"\\\\", 0) == 0)
        wide = L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    else
        wide = L"\\\\?\\" + full;
    return true;
}

// Several Windows codes can share one errno; for example, sharing and lock violations both become
// EACCES, like plain access denied.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_NO_MORE_FILES: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_FAIL_I24:
    case ERROR_DRIVE_LOCKED:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_NOT_LOCKED:
    case ERROR_LOCK_FAILED:
    case ERROR_DELETE_PENDING: return EACCES;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_TARGET_HANDLE:
    case ERROR_DIRECT_ACCESS_HANDLE: return EBADF;
    case ERROR_ARENA_TRASHED:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_INVALID_BLOCK:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_COMMITMENT_LIMIT: return ENOMEM;
    case ERROR_BAD_ENVIRONMENT: return E2BIG;
    case ERROR_BAD_FORMAT: return ENOEXEC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return EINVAL;
    case ERROR_USER_MAPPED_FILE:
    case ERROR_BUSY: return EBUSY;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ENOSYS;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    default: return EIO;
    }
}

int LastErrno() { return ErrnoOf(::GetLastError()); }

int OpenErrnoOf(DWORD error, const std::wstring& path) {
    // Windows reports opening a folder as a file as access denied. The attributes check turns that
    // case into EISDIR, and any other denial stays EACCES.
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    }
    return ErrnoOf(error);
}

// If wrapping fails, the handle is closed here, so a caller must not close it after a negative
// result.
int DescriptorOf(HANDLE handle, bool readOnly) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (readOnly ? _O_RDONLY : 0));
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

// A negative descriptor maps straight to INVALID_HANDLE_VALUE without asking the CRT.
HANDLE HandleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

void UnixTimeOf(const FILETIME& time, int64_t& seconds, int64_t& nanoseconds) {
    constexpr int64_t UnixEpoch = 116444736000000000;  // 1970-01-01 in 100 ns since 1601
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) - UnixEpoch;
    // Division rounds towards minus infinity, so nanoseconds always lie in [0, 1e9). For example,
    // ticks -15000000 give seconds -2 and nanoseconds 500000000.
    seconds = ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
    nanoseconds = (ticks - seconds * 10000000) * 100;
}

int WriteAll(HANDLE handle, const void* bytes, size_t count) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    // Each short write moves on by the bytes taken and loops until count reaches 0.
    while (count > 0) {
        // WriteFile takes at most 4 GB less one at a time.
        const DWORD piece = static_cast<DWORD>(count > 0x40000000u ? 0x40000000u : count);
        DWORD put = 0;
        if (!::WriteFile(handle, at, piece, &put, nullptr)) {
            // A handle open for reading only, as EBADF says on POSIX.
            const DWORD error = ::GetLastError();
            // Any error other than access denied goes through ErrnoOf.
            return error == ERROR_ACCESS_DENIED ? EBADF : ErrnoOf(error);
        }
        // A write that takes nothing and names no error cannot make progress.
        if (put == 0) return EIO;
        at += put;
        count -= put;
    }
    return 0;
}

} // namespace orvandel::win32

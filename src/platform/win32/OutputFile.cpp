#include "platform/OutputFile.h"

#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <random>

#include "platform/FaultInjection.h"
#include "platform/win32/Win32.h"

namespace orvandel {

// Windows has no unnamed files: every temporary file has a hidden name
// beside the final one from the start, removed should a console control
// event (Ctrl+C, Ctrl+Break, the console closing, logoff, shutdown) end the
// process. The final name is replaced with MoveFileExW, which fails while
// another program has that file open or mapped.

namespace {

std::atomic<bool> syncDefault{false};

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh hidden name in `folder`: short, so that a long final name still
// leaves room for it.
std::string HiddenName(const std::string& folder) {
    static std::once_flag seeded;
    static uint64_t seed = 0;
    static std::atomic<uint64_t> counter{0};
    std::call_once(seeded, [] {
        std::random_device device;
        seed = (static_cast<uint64_t>(device()) << 32) ^ device() ^ static_cast<uint64_t>(::GetCurrentProcessId());
    });
    // splitmix64 of the seed and a counter: every call a different name.
    uint64_t z = seed + (counter.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const char last = folder.empty() ? '\0' : folder.back();
    std::string name = folder + (last == '/' || last == '\\' ? "" : "/") + ".orvandel-";
    for (int i = 0; i < 6; ++i, z /= 62) name += letters[z % 62];
    return name;
}

constexpr int NameAttempts = 100;

} // namespace

void OutputFile::SetSyncDefault(bool on) { syncDefault.store(on, std::memory_order_relaxed); }

OutputFile::OutputFile() : sync(syncDefault.load(std::memory_order_relaxed)) {}

OutputFile::~OutputFile() { Abandon(); }

int OutputFile::Create(const std::string& path) {
    Abandon();
    finalPath = path;
    if (int error = fault::Check(FileOperation::Create, path)) return error;

    const std::string folder = FolderOf(path);
    const std::string name = LastComponent(path);
    if (name.empty()) return EISDIR;
    if (int error = win32::NameFits(folder, name); error != 0) return error;

    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string hidden = HiddenName(folder);
        std::wstring wide;
        if (!win32::WidePath(hidden, wide)) return EINVAL;
        // Held before the file exists, so that no moment leaves it behind; a
        // full table only loses the removal on an event. Shared for
        // deleting, so that the removal works while the file is open.
        held.Hold(hidden);
        HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const int opened = win32::DescriptorOf(handle, false);
            if (opened < 0) {
                ::DeleteFileW(wide.c_str());
                held.Release();
                return EMFILE;
            }
            fd = opened;
            tempPath = hidden;
            return 0;
        }
        const DWORD error = ::GetLastError();
        held.Release();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return win32::OpenErrnoOf(error, wide);
    }
    return EEXIST;
}

void OutputFile::Write(const void* buffer, size_t count) {
    const ByteSpan piece{buffer, count};
    WriteGathered(&piece, 1);
}

void OutputFile::WriteGathered(const ByteSpan* pieces, size_t count) {
    if (int error = fault::Check(FileOperation::Write, finalPath))
        throw FileException(error, FileOperation::Write, finalPath);
    HANDLE handle = win32::HandleOf(fd);
    for (size_t k = 0; k < count; ++k) {
        if (int error = win32::WriteAll(handle, pieces[k].data, pieces[k].size); error != 0)
            throw FileException(error, FileOperation::Write, finalPath);
    }
}

void OutputFile::Commit() {
    if (fd < 0) {
        Abandon();
        throw FileException(EBADF, FileOperation::Close, finalPath);
    }
    if (sync) {
        int error = fault::Check(FileOperation::Sync, finalPath);
        if (error == 0 && !::FlushFileBuffers(win32::HandleOf(fd))) error = win32::LastErrno();
        if (error != 0) {
            Abandon();
            throw FileException(error, FileOperation::Sync, finalPath);
        }
    }
    const int closing = fd;
    fd = -1;
    int error = fault::Check(FileOperation::Close, finalPath);
    if (::_close(closing) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        Abandon();
        throw FileException(error, FileOperation::Close, finalPath);
    }
    error = fault::Check(FileOperation::Rename, finalPath);
    std::wstring from, to;
    if (error == 0 && (!win32::WidePath(tempPath, from) || !win32::WidePath(finalPath, to))) error = EINVAL;
    // Write-through: the rename is on the disk when the call returns, which
    // is what syncing the folder gives on POSIX.
    if (error == 0 && !::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = win32::OpenErrnoOf(::GetLastError(), to);
    if (error != 0) {
        Abandon();
        throw FileException(error, FileOperation::Rename, finalPath);
    }
    tempPath.clear();
    held.Release();
    unnamed = false;
    if (sync) {
        error = fault::Check(FileOperation::Sync, finalPath);
        if (error != 0) throw FileException(error, FileOperation::Sync, finalPath);
    }
}

void OutputFile::Abandon() {
    if (fd >= 0) {
        ::_close(fd);
        fd = -1;
    }
    if (!tempPath.empty()) {
        std::wstring wide;
        if (win32::WidePath(tempPath, wide)) ::DeleteFileW(wide.c_str());
        tempPath.clear();
    }
    held.Release();
    unnamed = false;
}

} // namespace orvandel

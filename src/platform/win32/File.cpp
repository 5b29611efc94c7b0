#include "platform/File.h"

#include <io.h>

#include <cerrno>

#include "platform/FaultInjection.h"
#include "platform/win32/Win32.h"

namespace orvandel {

namespace {

// Every name is shared for reading, writing and deleting, as on POSIX: a
// file being read may be replaced or removed by another program.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

File::~File() {
    if (fd >= 0) ::_close(fd);
}

File::File(File&& other) noexcept : fd(other.fd), path(std::move(other.path)) { other.fd = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::_close(fd);
        fd = other.fd;
        path = std::move(other.path);
        other.fd = -1;
    }
    return *this;
}

int File::Open(const std::string& filePath, Mode mode) {
    if (fd >= 0) {
        ::_close(fd);
        fd = -1;
    }
    path = filePath;
    if (int error = fault::Check(mode == Mode::Read ? FileOperation::Open : FileOperation::Create, filePath))
        return error;
    std::wstring wide;
    if (!win32::WidePath(filePath, wide)) return EINVAL;
    const bool reading = mode == Mode::Read;
    HANDLE handle = ::CreateFileW(wide.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, ShareAll, nullptr,
                                  reading ? OPEN_EXISTING : CREATE_ALWAYS,
                                  reading ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_ATTRIBUTE_NORMAL, nullptr);
    // A folder opens only with backup semantics, which are not asked for:
    // EISDIR. Anything but a file on a disk (a device, a pipe) is read as it
    // comes.
    if (handle == INVALID_HANDLE_VALUE) return win32::OpenErrnoOf(::GetLastError(), wide);
    const int opened = win32::DescriptorOf(handle, reading);
    if (opened < 0) return EMFILE;
    fd = opened;
    return 0;
}

uint64_t File::GetLength() const {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(win32::HandleOf(fd), &size)) throw FileException(win32::LastErrno(), FileOperation::Length, path);
    return static_cast<uint64_t>(size.QuadPart);
}

FileState File::GetState() const {
    // The 100 ns write time: stat's whole seconds would miss a change made
    // within the second the file was opened in.
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(win32::HandleOf(fd), &info))
        throw FileException(win32::LastErrno(), FileOperation::Stat, path);
    FileState state;
    state.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    win32::UnixTimeOf(info.ftLastWriteTime, state.modifiedSeconds, state.modifiedNanoseconds);
    return state;
}

uint64_t File::Seek(int64_t offset, SeekFrom from) {
    const DWORD method = from == SeekFrom::Begin ? FILE_BEGIN : from == SeekFrom::Current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(win32::HandleOf(fd), distance, &position, method))
        throw FileException(win32::LastErrno(), FileOperation::Seek, path);
    return static_cast<uint64_t>(position.QuadPart);
}

size_t File::Read(void* buffer, size_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    HANDLE handle = win32::HandleOf(fd);
    while (done < count) {
        const DWORD piece = static_cast<DWORD>(count - done > 0x40000000u ? 0x40000000u : count - done);
        DWORD got = 0;
        if (!::ReadFile(handle, bytes + done, piece, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
            // A handle open for writing only, as EBADF says on POSIX.
            throw FileException(error == ERROR_ACCESS_DENIED ? EBADF : win32::ErrnoOf(error), FileOperation::Read,
                                path);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool File::ReadAt(void* buffer, size_t count, uint64_t offset) const {
    if (fd < 0) return false;
    // A read with an offset, as pread; on a handle opened for synchronous
    // use it also moves the file's position, which no caller mixes with it.
    auto* at = static_cast<uint8_t*>(buffer);
    HANDLE handle = win32::HandleOf(fd);
    while (count > 0) {
        const DWORD piece = static_cast<DWORD>(count > 0x40000000u ? 0x40000000u : count);
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        // Past the end: ERROR_HANDLE_EOF; at the end: a short read.
        if (!::ReadFile(handle, at, piece, &got, &where) || got == 0) return false;
        at += got;
        count -= got;
        offset += got;
    }
    return true;
}

void File::Write(const void* buffer, size_t count) {
    const ByteSpan piece{buffer, count};
    WriteGathered(&piece, 1);
}

void File::WriteGathered(const ByteSpan* pieces, size_t count) {
    if (int error = fault::Check(FileOperation::Write, path)) throw FileException(error, FileOperation::Write, path);
    HANDLE handle = win32::HandleOf(fd);
    for (size_t k = 0; k < count; ++k) {
        if (int error = win32::WriteAll(handle, pieces[k].data, pieces[k].size); error != 0)
            throw FileException(error, FileOperation::Write, path);
    }
}

void File::Close() {
    if (fd < 0) return;
    const int closing = fd;
    fd = -1;
    // The descriptor is released whatever closing reports.
    int error = fault::Check(FileOperation::Close, path);
    if (::_close(closing) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) throw FileException(error, FileOperation::Close, path);
}

std::string File::GetFileName() const {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int RemoveFile(const std::string& path) {
    std::wstring wide;
    if (!win32::WidePath(path, wide)) return EINVAL;
    return ::DeleteFileW(wide.c_str()) ? 0 : win32::LastErrno();
}

} // namespace orvandel

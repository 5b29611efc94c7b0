#include "platform/MappedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/File.h"
#include "platform/ViewGuard.h"
#include "platform/win32/Win32.h"

namespace orvandel {

MappedFile::~MappedFile() { Unmap(); }

int MappedFile::Map(const File& file, uint64_t length) {
    Unmap();
    if (length == 0) return EINVAL;
    if (file.fd < 0) return EBADF;
    if (length > static_cast<uint64_t>(SIZE_MAX)) return ENOMEM;
    // The mapping object is needed only until the view is made.
    HANDLE mapping = ::CreateFileMappingW(win32::HandleOf(file.fd), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return win32::LastErrno();
    void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length));
    const int error = view ? 0 : win32::LastErrno();
    ::CloseHandle(mapping);
    if (!view) return error;
    const int slot = viewguard::Register(view, static_cast<size_t>(length));
    if (slot < 0) {
        ::UnmapViewOfFile(view);
        return EMFILE;
    }
    guardSlot = slot;
    base = static_cast<const uint8_t*>(view);
    size = length;
    return 0;
}

void MappedFile::Release(uint64_t offset, uint64_t length) const {
    if (!base || offset >= size) return;
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const uint64_t page = system.dwPageSize;
    const uint64_t end = std::min(size, length > size - offset ? size : offset + length);
    const uint64_t first = (offset + page - 1) / page * page;
    const uint64_t last = end == size ? end : end / page * page;
    if (first >= last) return;
    // Unlocking pages that are not locked takes them out of the working set
    // (it reports ERROR_NOT_LOCKED, and that is all that is wanted).
    ::VirtualUnlock(const_cast<uint8_t*>(base) + first, static_cast<SIZE_T>(last - first));
}

bool MappedFile::Broken() const { return viewguard::Broken(guardSlot); }

int MappedFile::Unmap() {
    if (!base) return 0;
    viewguard::Unregister(guardSlot);
    guardSlot = -1;
    void* view = const_cast<uint8_t*>(base);
    int result = 0;
    // A broken view was replaced by zero-filled memory (ViewGuard), which
    // is freed rather than unmapped.
    if (!::UnmapViewOfFile(view) && !::VirtualFree(view, 0, MEM_RELEASE)) result = win32::LastErrno();
    base = nullptr;
    size = 0;
    return result;
}

} // namespace orvandel

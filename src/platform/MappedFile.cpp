/*
 * Maps files read-only with mmap and registers each view with viewguard, so that a file shortened
 * under it is noticed. Map undoes the mapping when no guard slot is left; Unmap unregisters before
 * unmapping.
 */
#include "platform/MappedFile.h"

#include <algorithm>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/File.h"
#include "platform/ViewGuard.h"

namespace orvandel {

MappedFile::~MappedFile() { Unmap(); }

int MappedFile::Map(const File& file, uint64_t length) {
    Unmap();
    if (length == 0) return EINVAL;
    if (file.fd < 0) return EBADF;
    // A length beyond size_t, which is possible on 32-bit systems, cannot be mapped.
    if (length > static_cast<uint64_t>(SIZE_MAX)) return ENOMEM;
    void* view = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, file.fd, 0);
    if (view == MAP_FAILED) return errno != 0 ? errno : -1;
    const int slot = viewguard::Register(view, static_cast<size_t>(length));
    if (slot < 0) {
        ::munmap(view, static_cast<size_t>(length));
        return EMFILE;
    }
    ::madvise(view, static_cast<size_t>(length), MADV_SEQUENTIAL);
    guardSlot = slot;
    base = static_cast<const uint8_t*>(view);
    size = length;
    return 0;
}

void MappedFile::Release(uint64_t offset, uint64_t length) const {
    if (!base || offset >= size) return;
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // Clamps offset + length to the view, also when the sum would overflow.
    const uint64_t end = std::min(size, length > size - offset ? size : offset + length);
    // Whole pages only: the view begins on a page boundary.
    const uint64_t first = (offset + page - 1) / page * page;
    const uint64_t last = end == size ? end : end / page * page;
    if (first >= last) return;
    ::madvise(const_cast<uint8_t*>(base) + first, static_cast<size_t>(last - first), MADV_DONTNEED);
}

bool MappedFile::Broken() const { return viewguard::Broken(guardSlot); }

int MappedFile::Unmap() {
    if (!base) return 0;
    viewguard::Unregister(guardSlot);
    guardSlot = -1;
    // The state is reset whatever munmap reports.
    int result = ::munmap(const_cast<uint8_t*>(base), static_cast<size_t>(size)) == 0 ? 0 : errno;
    base = nullptr;
    size = 0;
    return result;
}

} // namespace orvandel

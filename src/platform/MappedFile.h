// A read-only memory-mapped view of a whole file, guarded against the file
// being shortened under it (see ViewGuard): the pages that lost their
// backing read as zeros and the view is marked broken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvandel {

class File;

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `length` bytes of the open `file` from offset 0; the view stays
    // valid when the file is closed. 0 on success, otherwise the OS error
    // code; a length of 0 fails with EINVAL, a file that is not open with
    // EBADF, and EMFILE when no more views can be guarded.
    int Map(const File& file, uint64_t length);
    // 0 on success (or when nothing is mapped), otherwise the OS error code.
    int Unmap();

    // Drops the view's mappings of the pages wholly inside [offset, offset +
    // length). Nothing read changes: the file's bytes stay where they are and
    // a later look maps them again. A reader going through a large file calls
    // this behind itself, so that the mappings are not all dropped at once at
    // the end.
    void Release(uint64_t offset, uint64_t length) const;

    bool IsMapped() const { return base != nullptr; }
    // Whether a read through the view met a page the file no longer backs
    // (and read zeros there). Any thread may ask.
    bool Broken() const;
    const uint8_t* Data() const { return base; }
    uint64_t Size() const { return size; }

private:
    const uint8_t* base = nullptr;
    uint64_t size = 0;
    int guardSlot = -1;
};

} // namespace orvandel

// SHA-256 digests, as sha256sum prints them, for the run reports: of the
// bytes a writer writes, as it writes them, and of whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Paths.h"

namespace orvandel {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* bytes, size_t count);
    // The digest of everything given, in lower-case hexadecimal; the object
    // starts over afterwards.
    std::string Finish();
    // Bytes given since the start.
    uint64_t Size() const { return size; }

private:
    struct Context;
    std::unique_ptr<Context> context;
    uint64_t size = 0;
};

// The digest and size of the file at `path`, read from start to end.
// 0, or the OS error code (the digest is then empty).
int DigestFile(const std::string& path, std::string& digest, uint64_t& size);

// Statuses of DigestRegularFile beside 0 and OS error codes.
inline constexpr int NotARegularFile = -2;  // something else is there: not opened, or not read
inline constexpr int SizeDiffers = -3;      // not read: the size is not the one expected

struct FileDigest {
    // 0, an OS error code (ENOENT: nothing there; EINVAL: a NUL in the
    // name), NotARegularFile or SizeDiffers.
    int status = 0;
    PathKind kind = PathKind::None;  // what the path names, through links
    uint64_t size = 0;               // its size, when it is a regular file
    std::string sha256;              // when the status is 0
};

// The digest of the regular file at `path`, as DigestFile, for files named
// by someone else: anything but a regular file (a FIFO, a device, a folder)
// is refused without reading it, and is never opened in a way that blocks;
// when `expectedSize` is given and the file's size differs, it returns
// without reading.
FileDigest DigestRegularFile(const std::string& path, std::optional<uint64_t> expectedSize = std::nullopt);

} // namespace orvandel

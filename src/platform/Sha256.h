// SHA-256 digests, as sha256sum prints them, for the run reports: of the
// bytes a writer writes, as it writes them, and of whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

} // namespace orvandel

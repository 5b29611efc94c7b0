/*
 * Hashes bytes with OpenSSL's EVP SHA-256 behind a hidden Context, counting them as it goes;
 * DigestRegularFile inspects a path, opens it without blocking, confirms through fstat that it is
 * still a regular file of the expected size, then streams it through a Sha256 in 1 MiB reads.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/File.h"

namespace orvandel {

struct Sha256::Context {
    Context() : md(EVP_MD_CTX_new()) {
        // The constructor throws, so no destructor runs: the context must be freed here.
        if (!md || EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(md);
            throw std::runtime_error("SHA-256 is not available");
        }
    }
    ~Context() { EVP_MD_CTX_free(md); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    EVP_MD_CTX* md;
};

Sha256::Sha256() : context(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;

void Sha256::Update(const void* bytes, size_t count) {
    EVP_DigestUpdate(context->md, bytes, count);
    size += count;
}

std::string Sha256::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context->md, digest, &length);
    // Reinitialised at once so the same object hashes a new stream next; the size restarts at 0 to
    // match.
    EVP_DigestInit_ex(context->md, EVP_sha256(), nullptr);
    size = 0;
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: a byte 0xA5 becomes "a5", so the 32-byte digest gives 64 characters.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

FileDigest DigestRegularFile(const std::string& path, std::optional<uint64_t> expectedSize) {
    FileDigest result;
    const PathFacts facts = InspectPath(path);
    if (!facts.exists) {
        // A missing path with no recorded error is reported as ENOENT.
        result.status = facts.error != 0 ? facts.error : ENOENT;
        return result;
    }
    result.kind = facts.kind;
    if (facts.kind != PathKind::Regular && facts.kind != PathKind::SymlinkToRegular) {
        result.status = NotARegularFile;
        return result;
    }
    // Without blocking: should a FIFO have taken the name since, opening it
    // must not wait for a writer.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.status = errno;
        return result;
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        result.status = errno;
        return result;
    }
    // The path may have changed since it was inspected, so the open file is checked again.
    if (!S_ISREG(info.st_mode)) {
        result.status = NotARegularFile;
        result.kind = S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::Other;
        return result;
    }
    result.size = static_cast<uint64_t>(info.st_size);
    if (expectedSize && *expectedSize != result.size) {
        result.status = SizeDiffers;
        return result;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    try {
        Sha256 sha;
        std::vector<uint8_t> buffer(1u << 20);
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result.status = errno;
                return result;
            }
            if (got == 0) break;
            sha.Update(buffer.data(), static_cast<size_t>(got));
        }
        // The count of bytes actually read, which replaces the size fstat gave.
        result.size = sha.Size();
        result.sha256 = sha.Finish();
    } catch (const std::exception&) {
        result.status = ENOMEM;
    }
    return result;
}

} // namespace orvandel

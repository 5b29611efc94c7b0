/*
 * Computes SHA-256 digests with Windows CNG and hashes the contents of regular files. Sha256 keeps
 * a Context that owns one hash object, made from a single algorithm provider shared by the whole
 * process. Update feeds bytes in and Finish returns the digest as lowercase hex. Finish then
 * starts a fresh hash object, so one Sha256 can produce several digests in turn. DigestRegularFile
 * checks the path's kind, opens the file and checks the open handle again, compares the size with
 * an expected one if given, then streams the file through a Sha256 in 1 MiB reads.
 */
#include "platform/Sha256.h"

#include "platform/win32/Win32.h"

#include <bcrypt.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace orvandel {

// SHA-256 through the system's own cryptography (CNG): one algorithm
// handle for the process, a hash object per digest.

namespace {

// A function-local static initialiser opens the provider once, on the first call. If that fails,
// nullptr stays for the rest of the process, and every later Start reports SHA-256 as unavailable.
BCRYPT_ALG_HANDLE Algorithm() {
    static const BCRYPT_ALG_HANDLE algorithm = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return BCRYPT_ALG_HANDLE{nullptr};
        return opened;
    }();
    return algorithm;
}

// A SHA-256 digest is 32 bytes, so the hex text Finish returns is 64 characters.
constexpr ULONG DigestLength = 32;

} // namespace

// Copying is deleted so that a single Context owns, and destroys, each hash handle.
struct Sha256::Context {
    Context() { Start(); }
    ~Context() { Stop(); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Throws runtime_error when the provider did not open or no hash object can be made.
    // DigestRegularFile reports such a throw as ENOMEM.
    void Start() {
        if (!Algorithm() || !BCRYPT_SUCCESS(::BCryptCreateHash(Algorithm(), &hash, nullptr, 0, nullptr, 0, 0)))
            throw std::runtime_error("SHA-256 is not available");
    }
    // Clearing the handle lets Finish's Stop and a later destructor run one after the other
    // without destroying the handle twice.
    void Stop() {
        if (hash) ::BCryptDestroyHash(hash);
        hash = nullptr;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : context(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;

void Sha256::Update(const void* bytes, size_t count) {
    auto* at = static_cast<PUCHAR>(const_cast<void*>(bytes));
    // size counts every byte given since the last Finish, including counts too large for one CNG
    // call.
    size += count;
    while (count > 0) {
        // Data goes to CNG in pieces of at most 1 GiB, so each length fits a ULONG. For example, 3
        // GiB is sent as three 1 GiB calls.
        const ULONG piece = static_cast<ULONG>(count > 0x40000000u ? 0x40000000u : count);
        ::BCryptHashData(context->hash, at, piece, 0);
        at += piece;
        count -= piece;
    }
}

std::string Sha256::Finish() {
    UCHAR digest[DigestLength];
    ::BCryptFinishHash(context->hash, digest, DigestLength, 0);
    // A finished hash object cannot be used again: a new one starts over.
    context->Stop();
    context->Start();
    size = 0;
    // Each byte becomes two hex digits, high nibble first: the byte 0xa7 gives "a7".
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (UCHAR byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

// status is ENOENT (or InspectPath's own error) for a missing path, NotARegularFile, EINVAL for a
// name that is not UTF-8, the errno of a failed open or read, SizeDiffers, or ENOMEM for any
// exception thrown while hashing.
FileDigest DigestRegularFile(const std::string& path, std::optional<uint64_t> expectedSize) {
    FileDigest result;
    const PathFacts facts = InspectPath(path);
    if (!facts.exists) {
        result.status = facts.error != 0 ? facts.error : ENOENT;
        return result;
    }
    result.kind = facts.kind;
    if (facts.kind != PathKind::Regular && facts.kind != PathKind::SymlinkToRegular) {
        result.status = NotARegularFile;
        return result;
    }
    std::wstring wide;
    if (!win32::WidePath(path, wide)) {
        result.status = EINVAL;
        return result;
    }
    // Full sharing lets other programs keep writing, renaming or deleting the file while it is
    // being hashed.
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.status = win32::LastErrno();
        return result;
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { ::CloseHandle(handle); }
    } closer{handle};
    // What was opened may no longer be what was looked at.
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.status = NotARegularFile;
        result.kind = PathKind::Other;
        return result;
    }
    // The size is stitched together from two 32-bit halves; for example, high 1 and low 5 give
    // 4294967301.
    result.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // When the size differs from the expected one, the file is not read at all.
    if (expectedSize && *expectedSize != result.size) {
        result.status = SizeDiffers;
        return result;
    }
    try {
        Sha256 sha;
        std::vector<uint8_t> buffer(1u << 20);
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
                if (::GetLastError() == ERROR_HANDLE_EOF) break;
                result.status = win32::LastErrno();
                return result;
            }
            if (got == 0) break;
            sha.Update(buffer.data(), got);
        }
        // The number of bytes actually hashed replaces the size from the file information. A file
        // that changed length during the read therefore reports what was digested.
        result.size = sha.Size();
        result.sha256 = sha.Finish();
    } catch (const std::exception&) {
        result.status = ENOMEM;
    }
    return result;
}

} // namespace orvandel

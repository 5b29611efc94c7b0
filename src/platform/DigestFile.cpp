// The digest of a whole file, the same on every system: read through File.
#include "platform/Sha256.h"

#include <cerrno>
#include <vector>

#include "platform/File.h"

namespace orvandel {

int DigestFile(const std::string& path, std::string& digest, uint64_t& size) {
    digest.clear();
    File file;
    if (int error = file.Open(path, File::Mode::Read); error != 0) return error;
    try {
        Sha256 sha;
        std::vector<uint8_t> buffer(1u << 20);
        while (size_t got = file.Read(buffer.data(), buffer.size())) sha.Update(buffer.data(), got);
        size = sha.Size();
        digest = sha.Finish();
    } catch (const FileException& e) {
        return e.OsError() != 0 ? e.OsError() : EIO;
    }
    return 0;
}

} // namespace orvandel

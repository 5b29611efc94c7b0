// An output file that never appears half-written under its final name.
//
// Create() makes a temporary file in the final name's folder; the bytes are
// written there, and Commit() closes it and renames it over the final name,
// replacing whatever had that name (a symbolic link included; nothing is
// written through it). If the object is destroyed or abandoned before
// Commit(), the temporary file is removed and the final name is untouched.
#pragma once

#include <cstddef>
#include <string>

#include "platform/File.h"

namespace orvandel {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // 0 on success, otherwise the OS error code. Fails with ENAMETOOLONG when
    // the final name's last component is longer than its folder allows.
    int Create(const std::string& finalPath);
    bool IsOpen() const { return fd >= 0; }

    // Both throw FileException (Write) on failure.
    void Write(const void* buffer, size_t count);
    // Gathered write of `count` pieces; retries after short writes.
    void WriteGathered(const ByteSpan* pieces, size_t count);

    // Closes and renames over the final name. Throws FileException with the
    // operation Close or Rename; the temporary file is removed first.
    void Commit();
    // Closes and removes the temporary file; never throws.
    void Abandon();

    const std::string& FinalPath() const { return finalPath; }
    const std::string& TempPath() const { return tempPath; }

private:
    int fd = -1;
    std::string finalPath;
    std::string tempPath;
};

} // namespace orvandel

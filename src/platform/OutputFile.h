// An output file that never appears half-written under its final name, and
// leaves nothing behind when it is not completed.
//
// Create() makes a temporary file in the final name's folder; the bytes are
// written there, and Commit() puts it in place under the final name,
// replacing whatever had that name (a symbolic link included; nothing is
// written through it). If the object is destroyed or abandoned before
// Commit(), the temporary file is gone and the final name is untouched.
//
// Where the file system allows, the temporary file has no name at all until
// Commit() links it to a hidden name beside the final one and renames that
// over the final name: a process that ends any way at all, SIGKILL
// included, leaves nothing, except in the instant between the two. Elsewhere
// the temporary file has a hidden name (".orvandel-" and six characters)
// from the start; that name is removed should SIGINT, SIGTERM, SIGHUP or
// SIGPIPE end the process (see RemovedOnSignal in Signals.h).
#pragma once

#include <cstddef>
#include <string>

#include "platform/File.h"
#include "platform/Signals.h"

namespace orvandel {

class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether Commit() flushes the file to stable storage before it is
    // renamed into place, and the folder after, so that a crash of the
    // machine right after the commit keeps it. New objects take the
    // process's default (SetSyncDefault); off unless set.
    static void SetSyncDefault(bool on);
    void SetSync(bool on) { sync = on; }
    bool Sync() const { return sync; }

    // 0 on success, otherwise the OS error code. Fails with ENAMETOOLONG when
    // the final name's last component is longer than its folder allows, and
    // EISDIR for a name that ends in '/'.
    int Create(const std::string& finalPath);
    bool IsOpen() const { return fd >= 0; }

    // Both throw FileException (Write) on failure.
    void Write(const void* buffer, size_t count);
    // Gathered write of `count` pieces; retries after short writes.
    void WriteGathered(const ByteSpan* pieces, size_t count);

    // Puts the file in place under the final name. Throws FileException with
    // the operation Sync, Close or Rename (which covers linking the unnamed
    // file); the temporary file is removed first, except after a failed sync
    // of the folder, when the file is already in place.
    void Commit();
    // Closes and removes the temporary file; never throws.
    void Abandon();

    const std::string& FinalPath() const { return finalPath; }
    // The hidden name the bytes are written under; empty while the file has
    // no name (and when none is open).
    const std::string& TempPath() const { return tempPath; }

private:
    int fd = -1;
    bool unnamed = false;  // created without a name, linked at Commit
    bool sync = false;
    std::string finalPath;
    std::string tempPath;
    RemovedOnSignal held;  // tempPath, while it exists
};

} // namespace orvandel

// Files on the local file system, as the data file layer and the corrections
// use them.
//
// Error convention for the whole platform layer: an open or create that fails
// returns the OS error code (errno) as a status, 0 meaning success; any other
// operation that fails throws FileException carrying the OS error code, or -1
// where the system gave none. Every descriptor is owned by exactly one object
// and closed by its destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <sys/uio.h>

namespace orvandel {

class FileException : public std::exception {
public:
    // `operation` names what failed ("write", "close", "rename", ...).
    FileException(int osError, std::string operation, std::string fileName);

    int OsError() const { return osError; }
    const std::string& Operation() const { return operation; }
    const std::string& FileName() const { return fileName; }
    const char* what() const noexcept override { return text.c_str(); }

private:
    int osError;
    std::string operation;
    std::string fileName;
    std::string text;
};

// What changes when a file is written: its size and modification time.
struct FileState {
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileState&) const = default;
};

class File {
public:
    enum class Mode {
        Read,   // read only, shared, with a sequential-scan hint
        Create  // write only, created or truncated
    };
    enum class SeekFrom { Begin, Current, End };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // 0 on success, otherwise the OS error code (-1 where none was given).
    int Open(const std::string& path, Mode mode);
    bool IsOpen() const { return fd >= 0; }

    uint64_t GetLength() const;
    // Throws FileException ("stat") when the system cannot say.
    FileState GetState() const;
    // Returns the new position.
    uint64_t Seek(int64_t offset, SeekFrom from = SeekFrom::Begin);
    void SeekToBegin() { Seek(0, SeekFrom::Begin); }
    // Reads up to `count` bytes; fewer at the end of the file is not an error.
    size_t Read(void* buffer, size_t count);
    // Writes all `count` bytes, retrying after a short write, or throws.
    void Write(const void* buffer, size_t count);
    // Closes the descriptor; it is released even when closing reports an error.
    void Close();

    // The name without its folder.
    std::string GetFileName() const;
    const std::string& GetFilePath() const { return path; }
    int Descriptor() const { return fd; }

private:
    int fd = -1;
    std::string path;
};

// Writes the `count` pieces to descriptor `fd` in order, retrying after short
// and interrupted writes, or throws FileException ("write") naming `path`.
void WriteAll(int fd, const struct iovec* pieces, int count, const std::string& path);
void WriteAll(int fd, const void* buffer, size_t count, const std::string& path);

// Reads `count` bytes at `offset` of descriptor `fd`, retrying after short and
// interrupted reads; false when the file ends first or a read fails.
bool ReadAllAt(int fd, void* buffer, size_t count, uint64_t offset);

// Removes a file; returns 0 or the OS error code.
int RemoveFile(const std::string& path);

} // namespace orvandel

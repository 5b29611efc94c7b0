// Files on the local file system, as the data file layer and the corrections
// use them.
//
// Error convention for the whole platform layer: an open or create that fails
// returns an errno-style status, the OS error code, 0 meaning success (and
// -1 where the system gave no code); any other file operation that fails
// throws FileException{osError, FileOperation, path}, carrying the OS error
// code (or -1) and which operation failed. Checks that only look (Paths.h)
// return errno-style statuses too. Every OS handle is owned by exactly one
// object and released by its destructor. No header of the layer shows an OS
// type: the OS calls live in the layer's .cpp files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace orvandel {

// The file operations that can fail. OperationName gives the word shown for
// each in texts ("write", "rename", ...).
enum class FileOperation {
    Open,    // opening an existing file for reading
    Create,  // creating a file to write
    Read,
    Write,
    Seek,
    Length,  // asking a file's length
    Stat,    // asking a file's size and modification time
    Sync,    // flushing a file, or its folder, to stable storage
    Close,
    Rename,  // putting a written file in place under its final name
};
const char* OperationName(FileOperation operation);

class FileException : public std::exception {
public:
    FileException(int osError, FileOperation operation, std::string fileName);

    int OsError() const { return osError; }
    FileOperation Operation() const { return operation; }
    const std::string& FileName() const { return fileName; }
    const char* what() const noexcept override { return text.c_str(); }

private:
    int osError;
    FileOperation operation;
    std::string fileName;
    std::string text;
};

// A piece of memory to write.
struct ByteSpan {
    const void* data = nullptr;
    size_t size = 0;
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
    // Throws FileException (Stat) when the system cannot say.
    FileState GetState() const;
    // Returns the new position.
    uint64_t Seek(int64_t offset, SeekFrom from = SeekFrom::Begin);
    void SeekToBegin() { Seek(0, SeekFrom::Begin); }
    // Reads up to `count` bytes; fewer at the end of the file is not an error.
    size_t Read(void* buffer, size_t count);
    // Reads `count` bytes at `offset` without moving the position, retrying
    // after short and interrupted reads; false when the file ends first, a
    // read fails or the file is not open. Any thread may call it.
    bool ReadAt(void* buffer, size_t count, uint64_t offset) const;
    // Writes all `count` bytes, retrying after a short write, or throws.
    void Write(const void* buffer, size_t count);
    // Writes the `count` pieces in order, as one gathered write where the
    // system allows, retrying after short writes, or throws.
    void WriteGathered(const ByteSpan* pieces, size_t count);
    // Closes the file; it is released even when closing reports an error.
    void Close();

    // The name without its folder.
    std::string GetFileName() const;
    const std::string& GetFilePath() const { return path; }

private:
    friend class MappedFile;  // maps the open file

    int fd = -1;
    std::string path;
};

// Removes a file; returns 0 or the OS error code.
int RemoveFile(const std::string& path);

} // namespace orvandel

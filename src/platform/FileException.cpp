// The parts of File.h that every system shares: the operations' words and
// the exception's text.
#include "platform/File.h"

#include "platform/Message.h"

namespace orvandel {

const char* OperationName(FileOperation operation) {
    switch (operation) {
    case FileOperation::Open: return "open";
    case FileOperation::Create: return "create";
    case FileOperation::Read: return "read";
    case FileOperation::Write: return "write";
    case FileOperation::Seek: return "seek";
    case FileOperation::Length: return "length";
    case FileOperation::Stat: return "stat";
    case FileOperation::Sync: return "sync";
    case FileOperation::Close: return "close";
    case FileOperation::Rename: return "rename";
    }
    // Reached only for a value outside the listed enumerators.
    return "file operation";
}

FileException::FileException(int osError, FileOperation operation, std::string fileName)
    : osError(osError), operation(operation), fileName(std::move(fileName)) {
    // Uses this->fileName because the parameter was moved from. For a Write with code 28 on
    // out.bin, the text starts "file write failed on out.bin, error 28 (out.bin: ".
    text = std::string("file ") + OperationName(operation) + " failed on " + this->fileName + ", error " +
           std::to_string(osError) + " (" + this->fileName + ": " + OsErrorText(osError) + ")";
}

} // namespace orvandel

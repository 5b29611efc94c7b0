// A text file that gets its text while a call runs and appears under its
// name only when the call ends (see OutputFile): the run report, the change
// log. It is created, and so checked, before any correction runs.
#pragma once

#include <memory>
#include <string>

#include "platform/OutputFile.h"

namespace orvandel {

class BlockWriter;

class TextOutput {
public:
    TextOutput();
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    // 0, or the OS error code (EISDIR for a folder under the name).
    int Create(const std::string& path);
    // Appends text; a failed write is reported once and Commit fails.
    void Append(const std::string& text);
    // Renames the file into place. 0, or -1 after one message.
    int Commit();

private:
    OutputFile file;
    std::unique_ptr<BlockWriter> blocks;
    std::string path;
};

} // namespace orvandel

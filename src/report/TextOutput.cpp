/*
 * Buffers appended text in 64 KiB blocks through a BlockWriter over an OutputFile; Commit finishes
 * the blocks, then commits the file. Append does nothing before Create succeeds or after Commit.
 */
#include "report/TextOutput.h"

#include <cerrno>

#include "platform/BlockWriter.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/Paths.h"

namespace orvandel {

TextOutput::TextOutput() = default;
TextOutput::~TextOutput() = default;

int TextOutput::Create(const std::string& name) {
    path = name;
    // Checked first so that a folder gives EISDIR rather than whatever creating would report.
    if (InspectPath(name).kind == PathKind::Directory) return EISDIR;
    if (int error = file.Create(name); error != 0) return error;
    BlockWriter::Options options;
    options.blockSize = 1u << 16;
    options.failureText = "Error writing " + name + ", Error = ";
    blocks = std::make_unique<BlockWriter>(file, options);
    return 0;
}

void TextOutput::Append(const std::string& text) {
    if (blocks) blocks->Append(text.data(), text.size());
}

int TextOutput::Commit() {
    // Also -1 when Create failed or Commit already ran, since then there are no blocks.
    if (!blocks || blocks->Finish() != 0) return -1;
    blocks.reset();
    try {
        file.Commit();
    } catch (const FileException& e) {
        std::string text = "Error closing " + path + ", Error = ";
        ReportOsError(text.c_str(), e.OsError(), path);
        return -1;
    }
    return 0;
}

} // namespace orvandel

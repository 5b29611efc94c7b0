// The video file writer: turns a sequence into a new video tracker file. It
// writes the input's header block (none for an input without one), then the
// input record of each entry, in order, carrying the entry's timestamp.
//
// The file is written to a temporary file beside its name and renamed into
// place only when complete (see OutputFile); a writer that fails or is
// dropped leaves nothing under the name and earlier files of that name as
// they were.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corrections/WrittenFile.h"
#include "platform/OutputFile.h"

namespace orvandel {

class BlockWriter;
class ProgressPhase;
class Sha256;
class RecordInput;
struct RecordSequence;

// Records per block of a new video file. A block is assembled in memory and
// written on the writer's own thread while the next ones are assembled, in
// up to VideoBlockBuffers buffers.
inline constexpr int32_t VideoBlockRecords = 1024;
// Shown with the OS error code when a new video file cannot be created.
inline constexpr char VideoCreateFailureText[] =
    "Error; new video file could not be opened for writing in WriteNewVideoFile(). Error = ";
inline constexpr int32_t VideoBlockBuffers = 4;

class VideoFileWriter {
public:
    // `writeFailureText` introduces the OS error code when a block cannot be
    // written (for example "Error Writing File in WriteRecord() in the
    // ProcessFieldsCorrection class , Error = ").
    explicit VideoFileWriter(const char* writeFailureText);
    ~VideoFileWriter();
    VideoFileWriter(const VideoFileWriter&) = delete;
    VideoFileWriter& operator=(const VideoFileWriter&) = delete;

    // Creates the file and writes the input's header block; with `digest`,
    // the digest of every byte is taken as it is written. 0 or -1 (reported).
    int32_t Open(const std::string& fileName, RecordInput& input, bool digest = false);
    // Writes the records of `sequence`, in blocks, moving `phase` on to each
    // entry's position. 0, or -1 once a block failed (reported once; the
    // rest is dropped).
    int32_t Write(RecordInput& input, const RecordSequence& sequence, ProgressPhase* phase);
    // Waits for every block, checks that the input did not change while it
    // was read, closes the file and renames it into place, adding it to
    // `written`. 0, or -1 (reported once; the temporary file is removed).
    int32_t Close(std::vector<WrittenFile>& written);
    // Drops the file; nothing is reported.
    void Abandon();

private:
    const char* writeFailureText;
    OutputFile file;
    std::unique_ptr<BlockWriter> blocks;
    std::unique_ptr<Sha256> digest;  // of the bytes written, on the writing thread
    const RecordInput* source = nullptr;  // the input, checked before the rename
    std::string fileName;
    uint64_t size = 0;
    int64_t records = 0;
    bool failed = false;
};

// Open, a progress phase with `caption` over `range` records (those of the
// step that wrote the sequence), Write and Close. 0 or -1; every failure has
// been reported once.
int32_t WriteVideoFile(RecordInput& input, const RecordSequence& sequence, const std::string& fileName,
                       const char* caption, int32_t range, const char* writeFailureText, bool digest,
                       std::vector<WrittenFile>& written);

} // namespace orvandel

/*
 * Writes a new video file from a record sequence, in three steps that must come in order. Open
 * creates the output, writes the input's header block to it directly and sets up a BlockWriter on
 * its own thread. Write fills fixed-size blocks with records copied from the input, stamps each
 * record with its entry's timestamp and hands each block over. Close waits for the blocks, checks
 * the input, commits the file and appends its WrittenFile entry. A failure sets `failed`, so later
 * Write and Close calls return -1; Abandon, which the destructor and Open also run, drops the
 * BlockWriter before the file.
 */
#include "corrections/VideoFileWriter.h"

#include <algorithm>

#include "corrections/RecordSequence.h"
#include "datafile/Formats.h"
#include "platform/BlockWriter.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/Progress.h"
#include "platform/Sha256.h"

namespace orvandel {

namespace {

// Bytes in one full block; the last block of a sequence may be shorter, and Write passes its real
// length to Put.
constexpr size_t BlockBytes = static_cast<size_t>(VideoBlockRecords) * VideoRecordSize;

// The prefix reads "<what> <fileName>, Error = " so that the OS error code follows it in the
// message.
void ReportWithFile(const std::string& what, const std::string& fileName, int osError) {
    std::string text = what + " " + fileName + ", Error = ";
    ReportOsError(text.c_str(), osError, fileName);
}

} // namespace

VideoFileWriter::VideoFileWriter(const char* writeFailureText) : writeFailureText(writeFailureText) {}

// A writer destroyed before a successful Close drops its file through Abandon.
VideoFileWriter::~VideoFileWriter() { Abandon(); }

int32_t VideoFileWriter::Open(const std::string& name, RecordInput& input, bool withDigest) {
    // Anything left from an earlier Open is dropped first, and every field Write and Close read is
    // then reset, so a writer can be opened again.
    Abandon();
    failed = false;
    fileName = name;
    size = 0;
    records = 0;
    digest.reset();
    // Without a digest the pointer stays null, and neither the header nor the hook hashes
    // anything.
    if (withDigest) digest = std::make_unique<Sha256>();
    // Kept so that Close can ask the input whether it changed while it was read.
    source = &input;
    if (int error = file.Create(name); error != 0) {
        ReportOsError(VideoCreateFailureText, error, name);
        failed = true;
        return -1;
    }
    // An input without a header block gives an output without one.
    if (input.HasHeader()) {
        const uint8_t* header = input.Header();
        // An input that claims a header but gives none fails the open; `blocks` stays null, so
        // later Write and Close calls return -1.
        if (!header) {
            Abandon();
            return -1;
        }
        try {
            file.Write(header, HeaderSize);
        } catch (const FileException& e) {
            ReportWithFile("Error writing the header block of new video file", name, e.OsError());
            Abandon();
            return -1;
        }
        // The header is hashed before any block reaches the hook, so the digest follows file
        // order.
        if (digest) digest->Update(header, HeaderSize);
        // `size` counts the header too, so it ends as the file's full length.
        size = HeaderSize;
    }
    BlockWriter::Options options;
    options.blockSize = BlockBytes;
    options.buffers = VideoBlockBuffers;
    options.ownThread = true;
    options.failureText = writeFailureText;
    BlockWriter::WrittenHook hook;
    // The hook holds the raw Sha256 pointer; Close and Abandon reset `blocks` before `digest` is
    // replaced or finished.
    if (digest) hook = [sha = digest.get()](const uint8_t* bytes, size_t count) { sha->Update(bytes, count); };
    blocks = std::make_unique<BlockWriter>(file, options, std::move(hook));
    return 0;
}

int32_t VideoFileWriter::Write(RecordInput& input, const RecordSequence& sequence, ProgressPhase* phase) {
    // Also refuses a Write that follows a failure or comes without a successful Open.
    if (failed || !blocks) return -1;
    const size_t count = sequence.Size();
    // Each block: the runs of records that follow one another in the input,
    // each read in one go, then every entry's timestamp laid over its record.
    for (size_t first = 0; first < count; first += VideoBlockRecords) {
        // Example: 2500 entries give blocks [0,1024), [1024,2048) and [2048,2500), the last
        // holding 452 records.
        const size_t last = std::min(count, first + VideoBlockRecords);
        // A null buffer ends the write as failed.
        uint8_t* block = blocks->Next();
        if (!block) {
            failed = true;
            return -1;
        }
        // A run grows while record numbers rise by one. For example, entries naming records 7, 8,
        // 9 and 12 give runs 7–9 and 12, which take two CopyRecords calls.
        for (size_t run = first; run < last;) {
            size_t end = run + 1;
            while (end < last && sequence.records[end] == sequence.records[end - 1] + 1) ++end;
            // Each run lands at its entries' offset in the block, so the block keeps sequence
            // order even where the input order jumps.
            if (input.CopyRecords(static_cast<int32_t>(sequence.records[run]), static_cast<int32_t>(end - run),
                                  block + (run - first) * VideoRecordSize) != 0) {
                // ReportIfChanged reports a changed input itself; only when it returns false is
                // the read failure shown here, so it is reported once.
                if (!input.ReportIfChanged())
                    ShowMessage("Error; the records of " + input.FileName() +
                                " could not be read for new video file " + fileName + ".");
                failed = true;
                return -1;
            }
            run = end;
        }
        for (size_t k = first; k < last; ++k) {
            if (phase) phase->SetPos(static_cast<int32_t>(k));
            // The timestamp copied with the record is overwritten at RecordTimestampOffset with
            // the entry's own.
            WriteTimestamp(block + (k - first) * VideoRecordSize, RecordTimestampOffset,
                           static_cast<int64_t>(sequence.timestamps[k]));
        }
        // Only the filled bytes are handed over, so a short last block is written at its true
        // length.
        if (blocks->Put((last - first) * VideoRecordSize) != 0) {
            failed = true;
            return -1;
        }
        // The counters move only after Put succeeds, so they match what Close records.
        records += static_cast<int64_t>(last - first);
        size += (last - first) * VideoRecordSize;
    }
    return 0;
}

int32_t VideoFileWriter::Close(std::vector<WrittenFile>& written) {
    // An input that changed while it was read fails the file just as a failed block does, so its
    // bytes never get the name.
    if (failed || !blocks || blocks->Finish() != 0 || (source && source->ReportIfChanged())) {
        Abandon();
        return -1;
    }
    // The BlockWriter is destroyed once Finish has returned, before the file is committed.
    blocks.reset();
    try {
        file.Commit();
    } catch (const FileException& e) {
        // The exception's operation tells a failed rename from a failed close, so the message
        // names the step that failed.
        ReportWithFile(e.Operation() == FileOperation::Rename ? "Error renaming into place new video file"
                                                 : "Error closing new video file",
                       fileName, e.OsError());
        failed = true;
        return -1;
    }
    // The digest is finished only after every block; without one, the entry's sha256 is empty.
    written.push_back({fileName, size, records, digest ? digest->Finish() : std::string()});
    return 0;
}

void VideoFileWriter::Abandon() {
    if (blocks) blocks->Abandon();  // waits for a write under way
    blocks.reset();
    // The file is dropped after the BlockWriter, once no block write remains under way.
    file.Abandon();
}

int32_t WriteVideoFile(RecordInput& input, const RecordSequence& sequence, const std::string& fileName,
                       const char* caption, int32_t range, const char* writeFailureText, bool digest,
                       std::vector<WrittenFile>& written) {
    // The writer is local, so on any early return its destructor's Abandon drops the file.
    VideoFileWriter writer(writeFailureText);
    if (writer.Open(fileName, input, digest) != 0) return -1;
    {
        // The phase is scoped to Write, so it ends before Close runs.
        ProgressPhase phase(caption, range);
        if (writer.Write(input, sequence, &phase) != 0) return -1;
    }
    return writer.Close(written);
}

} // namespace orvandel

/*
 * Writes one event file: it creates the output, sends each event through a block writer in blocks
 * of 4096 records, and can hash the bytes as they are written. It then commits the file into place
 * and adds it to `written`. Each event's timestamp and its text, the prefix followed by the
 * number, are packed into a single record that is reused for every event. A failure at any stage
 * is reported once and returns -1.
 */
#include "corrections/EventFileWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "datafile/Formats.h"
#include "platform/BlockWriter.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/OutputFile.h"
#include "platform/Sha256.h"

namespace orvandel {

namespace {

constexpr size_t EventsPerBlock = 4096;

} // namespace

int32_t WriteEventFile(const std::string& fileName, size_t count, const std::function<Event(size_t)>& eventAt,
                       const EventFileTexts& texts, bool digest, std::vector<WrittenFile>& written) {
    OutputFile file;
    if (int error = file.Create(fileName); error != 0) {
        std::string text = std::string(texts.openFailure) + " Error = ";
        ReportOsError(text.c_str(), error, fileName);
        return -1;
    }
    BlockWriter::Options options;
    options.blockSize = EventsPerBlock * EventRecordSize;
    options.failureText = texts.writeFailure;
    std::unique_ptr<Sha256> sha = digest ? std::make_unique<Sha256>() : nullptr;
    BlockWriter::WrittenHook hook;
    // The hook sees exactly the bytes the block writer writes, so the digest matches the file's
    // contents.
    if (sha) hook = [&sha](const uint8_t* bytes, size_t n) { sha->Update(bytes, n); };
    BlockWriter blocks(file, options, std::move(hook));
    // One record, cleared once for the whole file.
    EventRecord record{};
    const std::string prefix(texts.prefix);
    for (size_t k = 0; k < count; ++k) {
        const Event event = eventAt(k);
        WriteTimestamp(record.bytes, RecordTimestampOffset, static_cast<int64_t>(event.timestamp));
        const std::string text = prefix + std::to_string(static_cast<int64_t>(event.number));
        // The text is cut to one byte under the field, so the terminating zero always fits.
        const size_t length = std::min<size_t>(text.size(), EventStringLength - 1);
        std::memcpy(record.bytes + EventStringOffset, text.data(), length);
        record.bytes[EventStringOffset + length] = 0;
        if (blocks.Append(record.bytes, EventRecordSize) != 0) return -1;  // the temporary file goes with `file`
    }
    if (blocks.Finish() != 0) return -1;
    try {
        // Commit runs only after every block is written. Its exception tells a rename failure from
        // a close failure, so the message names the operation that failed.
        file.Commit();
    } catch (const FileException& e) {
        std::string text = std::string(e.Operation() == FileOperation::Rename ? "Error renaming into place event file "
                                                                 : "Error closing event file ") +
                           fileName + ", Error = ";
        ReportOsError(text.c_str(), e.OsError(), fileName);
        return -1;
    }
    // There is no header, so the size is the count times the record size; without a digest the
    // digest string is empty.
    written.push_back({fileName, static_cast<uint64_t>(count) * EventRecordSize, static_cast<int64_t>(count),
                       sha ? sha->Finish() : std::string()});
    return 0;
}

} // namespace orvandel

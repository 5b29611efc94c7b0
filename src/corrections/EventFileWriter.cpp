#include "corrections/EventFileWriter.h"

#include <algorithm>
#include <cstring>

#include "datafile/Formats.h"
#include "platform/BlockWriter.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/OutputFile.h"

namespace orvandel {

namespace {

constexpr size_t EventsPerBlock = 4096;

} // namespace

int32_t WriteEventFile(const std::string& fileName, size_t count, const std::function<Event(size_t)>& eventAt,
                       const EventFileTexts& texts, std::vector<std::string>& written) {
    OutputFile file;
    if (int error = file.Create(fileName); error != 0) {
        std::string text = std::string(texts.openFailure) + " Error = ";
        ReportMessage(text.c_str(), error);
        return -1;
    }
    BlockWriter::Options options;
    options.blockSize = EventsPerBlock * EventRecordSize;
    options.failureText = texts.writeFailure;
    BlockWriter blocks(file, options);
    // One record, cleared once for the whole file.
    EventRecord record{};
    const std::string prefix(texts.prefix);
    for (size_t k = 0; k < count; ++k) {
        const Event event = eventAt(k);
        WriteTimestamp(record.bytes, RecordTimestampOffset, static_cast<int64_t>(event.timestamp));
        const std::string text = prefix + std::to_string(static_cast<int64_t>(event.number));
        const size_t length = std::min<size_t>(text.size(), EventStringLength - 1);
        std::memcpy(record.bytes + EventStringOffset, text.data(), length);
        record.bytes[EventStringOffset + length] = 0;
        if (blocks.Append(record.bytes, EventRecordSize) != 0) return -1;  // the temporary file goes with `file`
    }
    if (blocks.Finish() != 0) return -1;
    try {
        file.Commit();
    } catch (const FileException& e) {
        std::string text = std::string(e.Operation() == "rename" ? "Error renaming into place event file "
                                                                 : "Error closing event file ") +
                           fileName + ", Error = ";
        ReportMessage(text.c_str(), e.OsError());
        return -1;
    }
    written.push_back(fileName);
    return 0;
}

} // namespace orvandel

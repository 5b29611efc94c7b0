#include "corrections/CorrectionFrame.h"

#include <array>
#include <cstring>

#include "platform/File.h"
#include "platform/Message.h"

namespace orvandel {

std::string MakeOutputName(const std::string& inputName, const char* suffix) {
    // The last 4 bytes are dropped whatever they hold (normally ".qvt").
    std::string base = inputName.size() < 4 ? std::string() : inputName.substr(0, inputName.size() - 4);
    return base + suffix;
}

namespace {

void ReportWithFile(const std::string& what, const std::string& fileName, int osError) {
    std::string text = what + " " + fileName + ", Error = ";
    ReportMessage(text.c_str(), osError);
}

const char* KindName(int32_t type) {
    const FileTypeInfo* info = FindFileTypeInfo(type);
    return info ? info->extension : "unknown";
}

} // namespace

// ---------------------------------------------------------------- input

int32_t InputSource::Open(const std::string& fileName) {
    Close();
    if (dataFile.Open(fileName) != 0) return -1;  // the data file object said why
    sourceIndex = dataFile.GetNumSources() - 1;
    open = true;
    recordCount = dataFile.GetNumRecords(sourceIndex);
    const RecordBuffer* buffer = dataFile.GetBuffer(sourceIndex);
    int32_t type = buffer ? buffer->FileType() : -1;
    if (type != FileTypeQvt) {
        std::string text = "Not a video tracker file: " + fileName + " holds records of file type " +
                           std::to_string(type) + " (" + KindName(type) +
                           "); only video tracker records (file type 7, .qvt) can be corrected.";
        ShowMessage(text);
        Close();
        return -1;
    }
    return 0;
}

void InputSource::Close() {
    if (!open) return;
    dataFile.Close(sourceIndex);
    open = false;
}

int32_t InputSource::NumRecords() const { return open ? dataFile.GetNumRecords(sourceIndex) : 0; }

bool InputSource::HasHeader() const {
    const RecordBuffer* buffer = open ? dataFile.GetBuffer(sourceIndex) : nullptr;
    return buffer && buffer->HasHeader();
}

const uint8_t* InputSource::Record(int32_t index, bool readingOn) {
    const uint8_t* record = nullptr;
    if (dataFile.GetRecord(index, sourceIndex, record) != 0) return nullptr;
    // Start loading the timestamp of a record further on now, so that
    // waiting for memory overlaps the work on this one. Nothing read changes.
    if (readingOn && index < recordCount - PrefetchDistance)
        __builtin_prefetch(record + PrefetchDistance * VideoRecordSize + RecordTimestampOffset);
    return record;
}

// ---------------------------------------------------------------- progress

ProgressPhase::ProgressPhase(const char* caption, int32_t recordCount) {
    dialog.SetCaption(caption);
    dialog.SetRange(0, recordCount);
    dialog.Show();
}

// ---------------------------------------------------------------- video file writer
//
// The records handed over are not copied. The writer collects, for one block
// of up to 10000 records, the pieces of the output in order: runs of input
// bytes straight from the mapped view, and the 8-byte timestamps of restamped
// records from its own table. A block goes out in one gathered write. The
// bytes written are those of the records with their new timestamps, in order;
// record addresses must stay valid until Close (they point into the input's
// mapped view, which stays mapped while the source is open).

namespace {

constexpr size_t TimestampEnd = RecordTimestampOffset + 8;

} // namespace

struct VideoFileWriter::Block {
    std::vector<struct iovec> pieces;
    std::vector<std::array<uint8_t, 8>> timestamps;  // capacity fixed: addresses stay put
    int32_t records = 0;

    Block() {
        pieces.reserve(2 * VideoBlockRecords + 1);
        timestamps.reserve(VideoBlockRecords);
    }
    void Clear() {
        pieces.clear();
        timestamps.clear();
        records = 0;
    }
    // Appends bytes, joining them to the last piece when they follow it directly.
    void Append(const uint8_t* bytes, size_t count) {
        if (!pieces.empty()) {
            auto& last = pieces.back();
            if (static_cast<const uint8_t*>(last.iov_base) + last.iov_len == bytes) {
                last.iov_len += count;
                return;
            }
        }
        pieces.push_back({const_cast<uint8_t*>(bytes), count});
    }
};

VideoFileWriter::VideoFileWriter(const char* writeFailureMessage)
    : writeFailureMessage(writeFailureMessage), block(std::make_unique<Block>()) {}

VideoFileWriter::~VideoFileWriter() = default;

int32_t VideoFileWriter::Open(const std::string& name, InputSource& input) {
    block->Clear();
    failed = false;
    lastError = 0;
    fileName = name;
    if (int error = file.Create(name); error != 0) {
        ReportMessage("Error; new video file could not be opened for writing in WriteNewVideoFile(). Error = ",
                      error);
        failed = true;
        lastError = error;
        return -1;
    }
    // An input without a header block gives an output without one.
    if (input.HasHeader()) {
        const uint8_t* header = nullptr;
        if (input.Data().GetHeader(input.Index(), header) != 0 || !header) {
            ShowMessage("Error; the header block of " + input.Data().GetBuffer(input.Index())->FileName() +
                        " could not be read for the new video file.");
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
    }
    return 0;
}

int32_t VideoFileWriter::WriteRecord(const uint8_t* record) {
    if (failed) return lastError;
    block->Append(record, VideoRecordSize);
    return ++block->records == VideoBlockRecords ? Flush() : 0;
}

int32_t VideoFileWriter::WriteRecord(const uint8_t* record, int64_t timestamp) {
    if (failed) return lastError;
    auto& stamp = block->timestamps.emplace_back();
    WriteTimestamp(stamp.data(), 0, timestamp);
    block->Append(record, RecordTimestampOffset);
    block->Append(stamp.data(), 8);
    block->Append(record + TimestampEnd, VideoRecordSize - TimestampEnd);
    return ++block->records == VideoBlockRecords ? Flush() : 0;
}

int32_t VideoFileWriter::Flush() {
    if (failed) return lastError;
    try {
        if (!block->pieces.empty())
            file.WriteGathered(block->pieces.data(), static_cast<int>(block->pieces.size()));
    } catch (const FileException& e) {
        // Reported once; every record handed over after this is dropped.
        ReportMessage(writeFailureMessage, e.OsError());
        failed = true;
        lastError = e.OsError();
        block->Clear();
        return lastError;
    }
    block->Clear();
    return 0;
}

int32_t VideoFileWriter::Close(std::vector<std::string>& written) {
    if (failed || !file.IsOpen()) {
        Abandon();
        return lastError != 0 ? lastError : -1;
    }
    if (int32_t status = Flush(); status != 0) {
        Abandon();
        return status;
    }
    try {
        file.Commit();
    } catch (const FileException& e) {
        ReportWithFile(e.Operation() == "rename" ? "Error renaming into place new video file"
                                                 : "Error closing new video file",
                       fileName, e.OsError());
        failed = true;
        lastError = e.OsError();
        return lastError;
    }
    written.push_back(fileName);
    return 0;
}

void VideoFileWriter::Abandon() {
    file.Abandon();
    block->Clear();
}

int32_t WriteVideoFileRecordByRecord(InputSource& input, const std::string& fileName,
                                     const char* writeFailureMessage,
                                     const std::function<int32_t(VideoFileWriter&)>& phase,
                                     std::vector<std::string>& written) {
    VideoFileWriter writer(writeFailureMessage);
    if (writer.Open(fileName, input) != 0 || phase(writer) != 0) {
        writer.Abandon();
        return -1;
    }
    return writer.Close(written) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- phase writer

int32_t WriteNewVideoFile(InputSource& input, const std::string& fileName, const char* caption,
                          const char* writeFailureMessage, const RecordRule& rule,
                          std::vector<std::string>& written) {
    const auto phase = [&](VideoFileWriter& writer) {
        const int32_t count = input.NumRecords();
        ProgressPhase progress(caption, count);
        for (int32_t i = 0; i < count; ++i) {
            progress.SetPos(i);
            // The rules decide from the index alone: nothing is read ahead.
            const uint8_t* record = input.Record(i, false);
            if (!record) return -1;
            const RecordChoice choice = rule(i, record);
            if (!choice.keep) continue;
            const int32_t status = choice.restamp ? writer.WriteRecord(record, choice.timestamp)
                                                  : writer.WriteRecord(record);
            if (status != 0) return -1;
        }
        return 0;
    };
    return WriteVideoFileRecordByRecord(input, fileName, writeFailureMessage, phase, written);
}

// ---------------------------------------------------------------- event file writer

int32_t WriteEventFile(const std::string& fileName, const std::vector<uint64_t>& eventTimestamps,
                       const std::vector<uint64_t>& numbers, const char* prefix,
                       const char* openFailureMessage, const char* writeFailureMessage,
                       std::vector<std::string>& written) {
    OutputFile file;
    if (int error = file.Create(fileName); error != 0) {
        std::string text = std::string(openFailureMessage) + " Error = ";
        ReportMessage(text.c_str(), error);
        return -1;
    }
    // One record, cleared once for the whole file: the bytes after an event
    // text's terminating zero keep what an earlier, longer text left there.
    EventRecord record{};
    constexpr size_t eventsPerWrite = 4096;
    std::vector<uint8_t> pending;
    pending.reserve(eventsPerWrite * EventRecordSize);
    const std::string prefixText(prefix);
    try {
        for (size_t k = 0; k < eventTimestamps.size(); ++k) {
            WriteTimestamp(record.bytes, RecordTimestampOffset, static_cast<int64_t>(eventTimestamps[k]));
            std::string text = prefixText + std::to_string(static_cast<int64_t>(numbers[k]));
            size_t length = std::min<size_t>(text.size(), EventStringLength - 1);
            std::memcpy(record.bytes + EventStringOffset, text.data(), length);
            record.bytes[EventStringOffset + length] = 0;
            pending.insert(pending.end(), record.bytes, record.bytes + EventRecordSize);
            if (pending.size() == pending.capacity()) {
                file.Write(pending.data(), pending.size());
                pending.clear();
            }
        }
        if (!pending.empty()) file.Write(pending.data(), pending.size());
    } catch (const FileException& e) {
        ReportMessage(writeFailureMessage, e.OsError());
        return -1;  // the temporary file goes with `file`
    }
    try {
        file.Commit();
    } catch (const FileException& e) {
        ReportWithFile(e.Operation() == "rename" ? "Error renaming into place event file" : "Error closing event file",
                       fileName, e.OsError());
        return -1;
    }
    written.push_back(fileName);
    return 0;
}

} // namespace orvandel

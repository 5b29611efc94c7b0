#include "corrections/CorrectionFrame.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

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
    releasedEnd = 0;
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

const MappedFile* InputSource::View() const {
    const RecordBuffer* buffer = open ? dataFile.GetBuffer(sourceIndex) : nullptr;
    return buffer ? &buffer->View() : nullptr;
}

namespace {

// Drops the view's mappings behind a reader that has come to `record`,
// keeping the ReleaseKeep bytes before it, once ReleaseStep bytes more can
// go. `releasedEnd` is the view offset up to which they are gone.
void ReleaseBehind(const MappedFile& view, const uint8_t* record, uint64_t& releasedEnd) {
    const auto at = static_cast<uint64_t>(record - view.Data());
    if (at < releasedEnd + InputSource::ReleaseKeep + InputSource::ReleaseStep) return;
    view.Release(releasedEnd, at - InputSource::ReleaseKeep - releasedEnd);
    releasedEnd = at - InputSource::ReleaseKeep;
}

} // namespace

const uint8_t* InputSource::Record(int32_t index, bool readingOn) {
    const uint8_t* record = nullptr;
    if (dataFile.GetRecord(index, sourceIndex, record) != 0) return nullptr;
    // Start loading the timestamp of a record further on now, so that
    // waiting for memory overlaps the work on this one. Nothing read changes.
    if (readingOn && index < recordCount - PrefetchDistance)
        __builtin_prefetch(record + PrefetchDistance * VideoRecordSize + RecordTimestampOffset);
    if (index % 4096 == 0) {
        if (const MappedFile* view = View(); view && view->IsMapped()) ReleaseBehind(*view, record, releasedEnd);
    }
    return record;
}

namespace {

// One half of a scan: `scan` over [begin, end) in pieces of ReleaseStep
// bytes, dropping the view's mappings behind, and all of the half's at its end.
void ScanHalf(const MappedFile& view, const uint8_t* records, int32_t begin, int32_t end,
              const InputSource::RecordScan& scan, const std::function<void(int32_t)>& pieceDone) {
    const auto step = static_cast<int32_t>(InputSource::ReleaseStep / VideoRecordSize);
    const auto address = [records](int32_t index) { return records + static_cast<ptrdiff_t>(index) * VideoRecordSize; };
    uint64_t releasedEnd = static_cast<uint64_t>(address(begin) - view.Data());
    for (int32_t piece = begin; piece < end;) {
        const int32_t pieceEnd = piece + std::min(step, end - piece);
        scan(records, piece, pieceEnd);
        if (pieceDone) pieceDone(pieceEnd);
        ReleaseBehind(view, address(pieceEnd), releasedEnd);
        piece = pieceEnd;
    }
    const auto halfEnd = static_cast<uint64_t>(address(end) - view.Data());
    if (halfEnd > releasedEnd) view.Release(releasedEnd, halfEnd - releasedEnd);
}

} // namespace

int32_t InputSource::ScanInHalves(int32_t first, const RecordScan& scan, ProgressPhase* phase) {
    const int32_t count = NumRecords();
    if (first >= count) return 0;
    // The records of a source lie one after the other in its view.
    const uint8_t* records = Record(0, false);
    const MappedFile* view = View();
    if (!records || !view) return -1;
    // Small files are scanned in one go; so is everything when no thread starts.
    const int32_t half = first + (count - first) / 2;
    std::thread second;
    if (count - first >= static_cast<int32_t>(2 * ReleaseStep / VideoRecordSize)) {
        try {
            second = std::thread(ScanHalf, std::cref(*view), records, half, count, std::cref(scan),
                                 std::function<void(int32_t)>());
        } catch (const std::system_error&) {
        }
    }
    const int64_t pace = second.joinable() ? 2 : 1;  // records done for each one of this thread's
    const auto progress = [&](int32_t done) {
        if (phase) phase->SetPos(static_cast<int32_t>(std::min<int64_t>(count, first + pace * (done - first))));
    };
    ScanHalf(*view, records, first, second.joinable() ? half : count, scan, progress);
    if (second.joinable()) second.join();
    if (phase) phase->SetPos(count);
    return 0;
}

int32_t InputSource::ReadAllTimestamps(std::vector<uint64_t>& timestamps) {
    if (timestamps.size() < static_cast<size_t>(NumRecords())) return -1;
    return ScanInHalves(0, [&timestamps](const uint8_t* records, int32_t begin, int32_t end) {
        constexpr int32_t prefetch = 16;
        for (int32_t i = begin; i < end; ++i) {
            const uint8_t* record = records + static_cast<ptrdiff_t>(i) * VideoRecordSize;
            if (i + prefetch < end)
                __builtin_prefetch(record + prefetch * VideoRecordSize + RecordTimestampOffset);
            timestamps[static_cast<size_t>(i)] = static_cast<uint64_t>(ReadTimestamp(record, RecordTimestampOffset));
        }
    });
}

// ---------------------------------------------------------------- progress

ProgressPhase::ProgressPhase(const char* caption, int32_t recordCount) {
    dialog.SetCaption(caption);
    dialog.SetRange(0, recordCount);
    dialog.Show();
}

// ---------------------------------------------------------------- video file writer
//
// The records handed over are not copied one by one. For a block of up to
// VideoBlockRecords records the writer notes the runs of input bytes in
// output order (a record that directly follows the one before in the input
// extends the same run) and the new timestamps with their places in the
// block. A full block is assembled in a buffer: each run inside the input's
// mapped view is read from the input file in one read (the kernel copies
// from its cache without going through the view's page tables), any other
// run is copied, and the new timestamps are laid over. The block writer then
// writes the buffer on its own thread while the next blocks are assembled in
// the other buffers. The bytes written are those of the records with their
// new timestamps, in order.

namespace {

struct Run {
    const uint8_t* bytes;
    size_t count;
};

struct Restamp {
    size_t at;  // offset of the timestamp in the block
    int64_t timestamp;
};

constexpr size_t BlockBytes = static_cast<size_t>(VideoBlockRecords) * VideoRecordSize;

} // namespace

struct VideoFileWriter::Block {
    std::vector<Run> runs;
    std::vector<Restamp> restamps;
    size_t size = 0;
    int32_t records = 0;

    Block() {
        runs.reserve(VideoBlockRecords);
        restamps.reserve(VideoBlockRecords);
    }
    void Clear() {
        runs.clear();
        restamps.clear();
        size = 0;
        records = 0;
    }
    // Appends a record, joining it to the last run when it follows it directly.
    void Append(const uint8_t* record) {
        if (!runs.empty() && runs.back().bytes + runs.back().count == record)
            runs.back().count += VideoRecordSize;
        else
            runs.push_back({record, VideoRecordSize});
        size += VideoRecordSize;
        ++records;
    }
};

// Writes the buffers handed over to the output file in order, on a thread of
// its own. Up to VideoBlockBuffers of them are in its hands at once.
class VideoFileWriter::BlockWriter {
public:
    explicit BlockWriter(OutputFile& file) : file(file), thread([this] { Serve(); }) {}
    ~BlockWriter() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Waits until at most `inHands` buffers handed over are not yet written.
    // 0, or the OS error code of the first write that failed (nothing is
    // written after it) among the buffers that had to be written by now, so
    // that a failure is found at the same point however the threads ran.
    int Wait(uint64_t inHands) {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return handedOver - written <= inHands; });
        return error != 0 && failedBuffer + inHands < handedOver ? error : 0;
    }
    // The buffer for the next block, free once Wait(VideoBlockBuffers - 1) returned.
    uint64_t NextBuffer() const { return handedOver % VideoBlockBuffers; }
    // Hands over `count` bytes at `bytes`, to stay untouched until written.
    void Start(const uint8_t* bytes, size_t count) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            queue[handedOver % VideoBlockBuffers] = {bytes, count};
            ++handedOver;
        }
        changed.notify_all();
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> hold(mutex);
        for (;;) {
            changed.wait(hold, [this] { return written < handedOver || stopping; });
            if (written == handedOver) return;
            const Piece piece = queue[written % VideoBlockBuffers];
            const bool skip = error != 0 || stopping;  // nothing more once the file is dropped
            hold.unlock();
            int failure = 0;
            if (!skip) {
                try {
                    file.Write(piece.bytes, piece.count);
                } catch (const FileException& e) {
                    failure = e.OsError();
                }
            }
            hold.lock();
            if (failure != 0) {
                error = failure;
                failedBuffer = written;
            }
            ++written;
            changed.notify_all();
        }
    }

    struct Piece {
        const uint8_t* bytes = nullptr;
        size_t count = 0;
    };
    OutputFile& file;
    std::mutex mutex;
    std::condition_variable changed;
    Piece queue[VideoBlockBuffers];
    uint64_t handedOver = 0;  // buffers handed over
    uint64_t written = 0;     // buffers written (or skipped after a failure)
    int error = 0;
    uint64_t failedBuffer = 0;  // which buffer failed, when `error` is set
    bool stopping = false;
    std::thread thread;  // last: starts once everything above is set
};

VideoFileWriter::VideoFileWriter(const char* writeFailureMessage)
    : writeFailureMessage(writeFailureMessage), block(std::make_unique<Block>()) {}

VideoFileWriter::~VideoFileWriter() { Abandon(); }

int32_t VideoFileWriter::Open(const std::string& name, InputSource& input) {
    Abandon();
    failed = false;
    lastError = 0;
    fileName = name;
    const RecordBuffer* source = input.IsOpen() ? input.Data().GetBuffer(input.Index()) : nullptr;
    inputDescriptor = source ? source->Descriptor() : -1;
    viewBegin = source ? reinterpret_cast<uintptr_t>(source->View().Data()) : 0;
    viewEnd = source ? viewBegin + source->View().Size() : 0;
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
    block->Append(record);
    return block->records == VideoBlockRecords ? Flush() : 0;
}

int32_t VideoFileWriter::WriteRecord(const uint8_t* record, int64_t timestamp) {
    if (failed) return lastError;
    block->restamps.push_back({block->size + RecordTimestampOffset, timestamp});
    block->Append(record);
    return block->records == VideoBlockRecords ? Flush() : 0;
}

void VideoFileWriter::Assemble(uint8_t* bytes) const {
    uint8_t* at = bytes;
    for (const Run& run : block->runs) {
        const auto begin = reinterpret_cast<uintptr_t>(run.bytes);
        const bool inView = inputDescriptor >= 0 && begin >= viewBegin && viewEnd - begin >= run.count;
        // Should the read come up short, the view holds the same bytes.
        if (!inView || !ReadAllAt(inputDescriptor, at, run.count, begin - viewBegin))
            std::memcpy(at, run.bytes, run.count);
        at += run.count;
    }
    for (const Restamp& restamp : block->restamps) WriteTimestamp(bytes, restamp.at, restamp.timestamp);
}

int32_t VideoFileWriter::Fail(int32_t error) {
    // Reported once; every record handed over after this is dropped.
    ReportMessage(writeFailureMessage, error);
    failed = true;
    lastError = error;
    block->Clear();
    return error;
}

int32_t VideoFileWriter::Flush() {
    if (failed) return lastError;
    if (block->records == 0) return 0;
    try {
        if (!blockWriter) blockWriter = std::make_unique<BlockWriter>(file);
    } catch (const std::exception&) {
        return Fail(ENOMEM);
    }
    // A buffer is free once the block it held is written.
    if (int error = blockWriter->Wait(VideoBlockBuffers - 1); error != 0) return Fail(error);
    auto& buffer = buffers[blockWriter->NextBuffer()];
    try {
        if (!buffer) buffer = std::make_unique_for_overwrite<uint8_t[]>(BlockBytes);
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    }
    Assemble(buffer.get());
    blockWriter->Start(buffer.get(), block->size);
    block->Clear();
    return 0;
}

int32_t VideoFileWriter::Close(std::vector<std::string>& written) {
    if (failed || !file.IsOpen()) {
        Abandon();
        return lastError != 0 ? lastError : -1;
    }
    int32_t status = Flush();
    if (status == 0 && blockWriter) {
        if (int error = blockWriter->Wait(0); error != 0) status = Fail(error);
    }
    if (status != 0) {
        Abandon();
        return status;
    }
    blockWriter.reset();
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
    blockWriter.reset();  // waits for a write under way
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

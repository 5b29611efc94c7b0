// The frame that every correction shares: output names, opening the input,
// the video file writer (record by record or a whole phase), the event file
// writer and progress phases.
//
// Failure rule: a failure is reported once, where it is found, and the
// correction stops: it writes no further output file, closes its source and
// returns -1. Every output file is written to a temporary file beside its
// final name and renamed into place only when complete (see OutputFile), so a
// failed run leaves no partial file and leaves earlier files of the same name
// as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "platform/OutputFile.h"
#include "platform/Progress.h"

namespace orvandel {

// Output file suffixes.
inline constexpr char DuplicateVideoSuffix[] = "_DupRem.qvt";
inline constexpr char DuplicateEventSuffix[] = "_DupEV.qev";
inline constexpr char FieldsVideoSuffix[] = "_PrcFields.qvt";
inline constexpr char OrderVideoSuffix[] = "_OrdCor.qvt";
inline constexpr char OrderOriginalEventSuffix[] = "_OrdCorEvOg.qev";
inline constexpr char OrderModifiedEventSuffix[] = "_OrdCorEvMod.qev";
inline constexpr char SmoothedVideoSuffix[] = "_Smoothed.qvt";
inline constexpr char SmoothedNoBinsVideoSuffix[] = "_SmoothedNoBins.qvt";

// Records per block of a new video file. A block is assembled in memory and
// written in one call while the next ones are being assembled, in up to
// VideoBlockBuffers buffers.
inline constexpr int32_t VideoBlockRecords = 1024;
inline constexpr int32_t VideoBlockBuffers = 4;

// The input name less its last 4 bytes (an empty base for a shorter name),
// followed by `suffix`.
std::string MakeOutputName(const std::string& inputName, const char* suffix);

class ProgressPhase;

// The input of one run: a data source of the correction's data file object,
// opened by Open() and closed by Close() or at the end of the scope.
class InputSource {
public:
    explicit InputSource(DataFile& dataFile) : dataFile(dataFile) {}
    ~InputSource() { Close(); }
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // Opens `fileName` as a new data source (the data file object reports why
    // it cannot) and refuses, with a message naming the kind, a source that
    // is not a video tracker file. 0 or -1.
    int32_t Open(const std::string& fileName);
    void Close();

    bool IsOpen() const { return open; }
    int32_t Index() const { return sourceIndex; }
    int32_t NumRecords() const;
    bool HasHeader() const;
    DataFile& Data() { return dataFile; }
    // Record `index` through DataFile::GetRecord; nullptr (after the data
    // file object's message) when it cannot be got. With `readingOn`, the
    // timestamp of a record further on starts loading, for loops that read
    // the records' timestamps in file order. The view's mappings of the pages
    // well behind the furthest record asked for are dropped as the reading
    // goes on (see MappedFile::Release); a record asked for again is mapped
    // again.
    const uint8_t* Record(int32_t index, bool readingOn = true);

    // A scan over records [begin, end): `records` is the address of record
    // 0, and record i lies at records + i * VideoRecordSize.
    using RecordScan = std::function<void(const uint8_t* records, int32_t begin, int32_t end)>;
    // Calls `scan` over the records [first, NumRecords()) in pieces, in two
    // halves at once (the second on a thread of its own, for a file large
    // enough to gain from it), and drops the view's mappings behind each half
    // as it goes, keeping the ReleaseKeep bytes before the piece scanned.
    // As the two halves run at the same time, `scan` may read any record but
    // must write only what belongs to the records of its piece, and must not
    // report. With `phase`, the bar moves on as the first half goes (twice
    // its own progress, the halves going at about the same pace). 0, or -1
    // after the data file object's message when the records cannot be got.
    int32_t ScanInHalves(int32_t first, const RecordScan& scan, ProgressPhase* phase = nullptr);

    // Reads the timestamp of every record into `timestamps`, which holds one
    // entry per record, with ScanInHalves. 0 or -1.
    int32_t ReadAllTimestamps(std::vector<uint64_t>& timestamps);

    // Bytes of the view kept mapped behind the furthest record read, and the
    // step in which the mappings behind them are dropped.
    static constexpr uint64_t ReleaseKeep = 64u << 20;
    static constexpr uint64_t ReleaseStep = 32u << 20;

private:
    // Records ahead whose timestamps Record() starts loading.
    static constexpr int32_t PrefetchDistance = 16;

    const MappedFile* View() const;

    DataFile& dataFile;
    int32_t sourceIndex = -1;
    int32_t recordCount = 0;
    bool open = false;
    uint64_t releasedEnd = 0;  // view bytes before this are no longer mapped
};

// Progress window of one phase, destroyed at the end of the scope.
class ProgressPhase {
public:
    ProgressPhase(const char* caption, int32_t recordCount);
    void SetPos(int32_t position) { dialog.SetPos(position); }

private:
    ProgressDialog dialog;
};

// Writes a new video file: the input's header block (none for an input
// without one), then the records handed over, in blocks.
class VideoFileWriter {
public:
    // `writeFailureMessage` introduces the OS error code when a block cannot
    // be written (for example "Error Writing File in WriteRecord() in the
    // ProcessFieldsCorrection class , Error = ").
    explicit VideoFileWriter(const char* writeFailureMessage);
    ~VideoFileWriter();
    VideoFileWriter(const VideoFileWriter&) = delete;
    VideoFileWriter& operator=(const VideoFileWriter&) = delete;

    // Creates the file (in a temporary file) and writes the header block.
    // On failure reports it and returns -1.
    int32_t Open(const std::string& fileName, InputSource& input);
    // Appends a record unchanged, or with a new timestamp. The record's
    // address must stay valid until the block holding it is written, at the
    // latest until Close (addresses from the input's data source do). 0, or
    // the OS error code of a failed block write (reported once; every later
    // record is dropped). A block is written while the next ones are being
    // assembled, so its failure is found when its buffer is wanted again
    // (VideoBlockBuffers blocks later), or at Close.
    int32_t WriteRecord(const uint8_t* record);
    int32_t WriteRecord(const uint8_t* record, int64_t timestamp);
    // Writes the records still pending, closes the file and renames it into
    // place, adding its name to `written`. 0, or the error (reported once;
    // the temporary file is removed).
    int32_t Close(std::vector<std::string>& written);
    // Drops the file; nothing is reported.
    void Abandon();
    bool Failed() const { return failed; }

private:
    struct Block;
    class BlockWriter;
    int32_t Flush();
    void Assemble(uint8_t* bytes) const;
    int32_t Fail(int32_t error);

    const char* writeFailureMessage;
    std::unique_ptr<Block> block;
    // Blocks being written by `blockWriter`, and the one being assembled.
    std::unique_ptr<uint8_t[]> buffers[VideoBlockBuffers];
    std::unique_ptr<BlockWriter> blockWriter;
    // The input's file and mapped view: runs of records inside the view are
    // read from the file into a block rather than copied through the view.
    int inputDescriptor = -1;
    uintptr_t viewBegin = 0;
    uintptr_t viewEnd = 0;
    OutputFile file;
    std::string fileName;
    bool failed = false;
    int32_t lastError = 0;
};

// The record writer around one phase: creates `fileName`, lets `phase` hand
// the records over, then completes the file, or drops it when the phase
// failed. 0 or -1; every failure has been reported once.
int32_t WriteVideoFileRecordByRecord(InputSource& input, const std::string& fileName,
                                     const char* writeFailureMessage,
                                     const std::function<int32_t(VideoFileWriter&)>& phase,
                                     std::vector<std::string>& written);

// What the phase writer does with one record.
struct RecordChoice {
    bool keep = true;
    bool restamp = false;
    int64_t timestamp = 0;
};
using RecordRule = std::function<RecordChoice(int32_t index, const uint8_t* record)>;

// The phase writer: writes a whole new video file in one progress phase,
// applying `rule` to every record of `input` in file order. 0 or -1; on -1 the
// failure has been reported and no file was left under `fileName`.
int32_t WriteNewVideoFile(InputSource& input, const std::string& fileName, const char* caption,
                          const char* writeFailureMessage, const RecordRule& rule,
                          std::vector<std::string>& written);

// The event file writer: one 184-byte event record per list position, with
// the event timestamp at offset 6 and `prefix` followed by the number in
// signed decimal in the event string. The record is cleared once per file,
// not once per event. 0 or -1 (after reporting `openFailureMessage` or
// `writeFailureMessage` with the OS error code).
int32_t WriteEventFile(const std::string& fileName, const std::vector<uint64_t>& eventTimestamps,
                       const std::vector<uint64_t>& numbers, const char* prefix,
                       const char* openFailureMessage, const char* writeFailureMessage,
                       std::vector<std::string>& written);

} // namespace orvandel

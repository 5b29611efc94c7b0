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

// Records per block write of a new video file.
inline constexpr int32_t VideoBlockRecords = 10000;

// The input name less its last 4 bytes (an empty base for a shorter name),
// followed by `suffix`.
std::string MakeOutputName(const std::string& inputName, const char* suffix);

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
    // the records' timestamps in file order.
    const uint8_t* Record(int32_t index, bool readingOn = true);

private:
    // Records ahead whose timestamps Record() starts loading.
    static constexpr int32_t PrefetchDistance = 16;

    DataFile& dataFile;
    int32_t sourceIndex = -1;
    int32_t recordCount = 0;
    bool open = false;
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
    // Appends a record unchanged, or with a new timestamp. The record is not
    // copied: its address must stay valid until Close (addresses from the
    // input's data source do). 0, or the OS error code of a failed block
    // write (reported once; every later record is dropped).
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
    int32_t Flush();

    const char* writeFailureMessage;
    std::unique_ptr<Block> block;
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

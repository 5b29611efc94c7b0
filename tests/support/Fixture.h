// Test helpers: a temporary folder, record files built in a line or two,
// and a progress sink that records what was drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/Formats.h"
#include "platform/Progress.h"

namespace orvandel::test {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path; }
    // `name` inside the folder.
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Names of the entries of the folder, sorted.
    std::vector<std::string> List() const;

private:
    std::string path;
};

struct RecordFileSpec {
    int32_t fileType = FileTypeQvt;
    bool withHeader = true;
    // Text after the magic line in the header block (lines end with CR LF).
    std::string headerText = " File\r\n-Keyword  Value\r\n";
    std::vector<int64_t> timestamps;
    // Content of record i apart from its timestamp: a pattern chosen by
    // contentIds[i] (i when the list is shorter). Equal ids give records
    // that match byte for byte outside the timestamp field.
    std::vector<int32_t> contentIds;
    // Bytes appended after the last record.
    std::string trailing;
};

// The header block: the magic line, then `text`, zero-filled to 16384 bytes.
std::vector<uint8_t> MakeHeader(const std::string& text);
// The non-timestamp content of a record of `recordSize` bytes for `contentId`.
void FillRecord(uint8_t* record, int32_t recordSize, int32_t timestampOffset, int32_t contentId);
std::vector<uint8_t> BuildRecordFile(const RecordFileSpec& fileSpec);
// The video tracker file of `fileSpec` with record i stamped `timestamps[i]`.
std::vector<uint8_t> BuildRestamped(const RecordFileSpec& fileSpec, const std::vector<int64_t>& timestamps);
// Builds the file and writes it to `path`; returns `path`.
std::string WriteRecordFile(const std::string& path, const RecordFileSpec& fileSpec);
// A video tracker file with a header block and the given timestamps.
std::string WriteVideoFile(const std::string& path, const std::vector<int64_t>& timestamps,
                           bool withHeader = true);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// Shortens the file at `path` to `size` bytes as another program would, also
// while this process has it mapped. Windows refuses that; under Wine a Linux
// program started for it does it (as another system's program can to a file
// on a share), and the call waits until the size shows. False when the file
// could not be shortened.
bool ShortenFile(const std::string& path, uint64_t size);

// The size of the system's memory pages.
size_t PageSize();

// The timestamps of the records of a video tracker file's bytes.
std::vector<int64_t> VideoTimestamps(const std::vector<uint8_t>& fileBytes, bool withHeader = true);
std::vector<int64_t> VideoTimestampsOf(const std::string& path, bool withHeader = true);

// One event record of an event file: its timestamp and event string.
struct Event {
    int64_t timestamp;
    std::string text;
};
std::vector<Event> ReadEvents(const std::string& path);

// Records what a progress dialog drew.
class RecordingProgressSink : public ProgressSink {
public:
    struct Window {
        std::string caption;
        int32_t low = 0, high = 0;
        bool shown = false, closed = false;
        std::vector<int32_t> positions;
    };
    void Open() override { windows.emplace_back(); }
    void SetCaption(const std::string& caption) override { windows.back().caption = caption; }
    void SetRange(int32_t low, int32_t high) override {
        windows.back().low = low;
        windows.back().high = high;
    }
    void Show() override { windows.back().shown = true; }
    void SetPos(int32_t position) override { windows.back().positions.push_back(position); }
    void Close() override { windows.back().closed = true; }
    std::vector<std::string> Captions() const;

    std::vector<Window> windows;
};

} // namespace orvandel::test

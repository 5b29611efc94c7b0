// A recording under correction, as a sequence of entries over its input.
//
// A correction never changes a record's bytes: it decides which records are
// kept, in what order, and with what timestamp. So a recording under
// correction is a sequence of entries, each the index of an input record and
// the timestamp it carries now (12 bytes an entry), and every correction
// maps one sequence to the next. Only the writers go back to the input for
// the records' bytes; duplicate removal compares them through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "platform/BackgroundTask.h"

namespace orvandel {

class ProgressPhase;
class Sha256;

// The input of a run: a video tracker file opened as a data source.
class RecordInput {
public:
    RecordInput() = default;
    ~RecordInput() { Close(); }
    RecordInput(const RecordInput&) = delete;
    RecordInput& operator=(const RecordInput&) = delete;

    // Opens `fileName` (the data file object reports why it cannot) and
    // refuses, with a message naming the kind, a file that is not a video
    // tracker file. 0 or -1.
    int32_t Open(const std::string& fileName);
    void Close();

    bool IsOpen() const { return source >= 0; }
    const std::string& FileName() const { return fileName; }
    int32_t NumRecords() const { return numRecords; }
    bool HasHeader() const;
    // The 16384-byte header block, or nullptr (after a message) when it
    // cannot be got.
    const uint8_t* Header();
    // The bytes of record `index`, in the input's view; nullptr after the
    // data file object's message when it cannot be got.
    const uint8_t* Record(int32_t index);
    // See DataFile: these neither lock nor report, and may run on several
    // threads at once.
    int32_t CopyRecords(int32_t first, int32_t count, uint8_t* out) const;
    int32_t GetTimestamps(int32_t first, int32_t count, int64_t* out) const;
    void ReleaseRecords(int32_t first, int32_t count) const;
    // The digest of the whole file, read through the input's view (the
    // memory behind is let go of as it goes). 0 or -1.
    int32_t Digest(Sha256& digest) const;
    uint64_t FileSize() const;
    // Whether the input changed since it was opened (see DataFile::Changed);
    // any thread may ask. The other shows the one message that says so, when
    // it did, and returns whether it did.
    bool Changed() const;
    bool ReportIfChanged() const;

private:
    DataFile dataFile;
    int32_t source = -1;
    int32_t numRecords = 0;
    std::string fileName;
};

// One entry per record of the recording, in its order.
struct RecordSequence {
    std::vector<uint32_t> records;     // the input record of each entry
    std::vector<uint64_t> timestamps;  // the timestamp it carries now
    size_t Size() const { return timestamps.size(); }
};

// Entry of a change that names no record.
inline constexpr uint32_t NoRecord = UINT32_MAX;
// Position of an entry that was removed.
inline constexpr int64_t Removed = -1;

// One change a correction made, in the order made.
struct Change {
    uint32_t record = NoRecord;         // the input record changed
    uint32_t relatedRecord = NoRecord;  // the record it repeats, or now follows
    int64_t position = Removed;         // its position in the correction's output
    uint64_t oldTimestamp = 0;
    uint64_t newTimestamp = 0;           // as it is now (equal to old when removed)
    uint64_t relatedTimestamp = 0;       // the timestamp of the related record
};

// Records of a piece of a scan: pieces of this many bytes of records are
// read, and let go of, one after the other.
inline constexpr uint64_t ScanPieceBytes = 32u << 20;

// The input's records in file order with their own timestamps, read in
// pieces on both threads; the view's memory behind each piece is let go of
// as it goes. `phase` moves on as the records are read. 0, or -1 after a
// message (also when the input changed while it was read).
int32_t ReadSequence(RecordInput& input, RecordSequence& sequence, ProgressPhase* phase = nullptr);

// A run's input and its sequence, read from the input when first wanted.
class Recording {
public:
    explicit Recording(std::string fileName) : fileName(std::move(fileName)) {}

    // Opens the input when it is not open yet. 0 or -1 (reported).
    int32_t Open();
    // Reads the sequence when it has not been read yet, moving `phase` on.
    // 0 or -1 (reported).
    int32_t ReadOnce(ProgressPhase* phase = nullptr);

    // Entries of the sequence as it stands (the input's record count
    // before it is read).
    int32_t Count() const { return read ? static_cast<int32_t>(sequence.Size()) : input.NumRecords(); }
    // Whether the sequence has been read.
    bool Read() const { return read; }
    RecordInput& Input() { return input; }
    RecordSequence& Sequence() { return sequence; }
    const std::string& FileName() const { return fileName; }

    // Whether the writers take the digest of every file they write, and the
    // input's is taken beside the corrections, from when it is opened.
    void SetDigests(bool on) { digests = on; }
    bool Digests() const { return digests; }
    // The input's digest: waits for it. Empty when not asked for, when the
    // input was not opened or could not be read.
    std::string InputDigest();
    // Called with the input's own timestamps once they are read, before any
    // step changes them.
    void OnRead(std::function<void(const RecordSequence&)> inspect) { onRead = std::move(inspect); }

private:
    std::string fileName;
    RecordInput input;
    RecordSequence sequence;
    bool read = false;
    bool digests = false;
    std::function<void(const RecordSequence&)> onRead;
    std::string inputDigest;
    BackgroundTask digestTask;  // after `input`, which it reads
};

} // namespace orvandel

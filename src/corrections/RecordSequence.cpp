/*
 * Opens a data file source as a run's input and refuses any source that is not a video tracker
 * file. It reads the timestamps into a sequence of entries in file order, in pieces. Recording
 * opens its input only when first needed. From that moment it can hash the file in a background
 * task. It reads the sequence at most once and hands the untouched timestamps to the onRead
 * callback before any step changes them.
 */
#include "corrections/RecordSequence.h"

#include <new>

#include "platform/Message.h"
#include "platform/ParallelScan.h"
#include "platform/Progress.h"
#include "platform/Sha256.h"

namespace orvandel {

int32_t RecordInput::Open(const std::string& name) {
    // An input that is already open is closed first, so the object can be reused.
    Close();
    if (dataFile.Open(name) != 0) return -1;  // the data file object said why
    source = dataFile.GetNumSources() - 1;
    fileName = name;
    numRecords = dataFile.GetNumRecords(source);
    int32_t type = -1;
    dataFile.GetFileType(source, type);
    if (type != FileTypeQvt) {
        ShowMessage("Not a video tracker file: " + name + " holds records of file type " + std::to_string(type) +
                    " (" + FileTypeExtension(type) +
                    "); only video tracker records (file type 7, .qvt) can be corrected.");
        // Closing resets the source, so IsOpen is false after a refusal.
        Close();
        return -1;
    }
    return 0;
}

void RecordInput::Close() {
    // Closing an input that was never opened does nothing, which lets Open and the destructor call
    // Close unconditionally.
    if (source < 0) return;
    dataFile.Close(source);
    source = -1;
    numRecords = 0;
}

bool RecordInput::HasHeader() const { return dataFile.HasHeader(source); }

const uint8_t* RecordInput::Header() {
    const uint8_t* header = nullptr;
    if (dataFile.GetHeader(source, header) != 0 || !header) {
        ShowMessage("Error; the header block of " + fileName + " could not be read.");
        return nullptr;
    }
    return header;
}

const uint8_t* RecordInput::Record(int32_t index) {
    const uint8_t* record = nullptr;
    return dataFile.GetRecord(index, source, record) == 0 ? record : nullptr;
}

int32_t RecordInput::CopyRecords(int32_t first, int32_t count, uint8_t* out) const {
    return dataFile.CopyRecords(first, count, source, out);
}

int32_t RecordInput::GetTimestamps(int32_t first, int32_t count, int64_t* out) const {
    return dataFile.GetTimestamps(first, count, source, out);
}

void RecordInput::ReleaseRecords(int32_t first, int32_t count) const { dataFile.ReleaseRecords(first, count, source); }

bool RecordInput::Changed() const { return IsOpen() && dataFile.Changed(source); }

bool RecordInput::ReportIfChanged() const {
    if (!Changed()) return false;
    ShowMessage("Error; the input file " + fileName +
                " changed while it was being read (another program shortened or rewrote it); processing stopped.");
    return true;
}

int32_t ReadSequence(RecordInput& input, RecordSequence& sequence, ProgressPhase* phase) {
    const int32_t count = input.NumRecords();
    try {
        sequence.records.resize(static_cast<size_t>(count));
        sequence.timestamps.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        // After a failed allocation the sequence is left empty rather than half resized.
        sequence = RecordSequence();
        ShowMessage("Error; the list of the records of " + input.FileName() + " could not be allocated.");
        return -1;
    }
    ScanPlan plan;
    // A piece holds as many records as fit in ScanPieceBytes.
    plan.pieceSize = static_cast<int64_t>(ScanPieceBytes / VideoRecordSize);
    plan.twoThreadsFrom = 2 * plan.pieceSize;
    bool read = true;
    ScanInPieces<int32_t>(
        0, count, plan,
        [&](int64_t begin, int64_t end) {
            const auto first = static_cast<int32_t>(begin);
            const auto n = static_cast<int32_t>(end - begin);
            // A signed and an unsigned integer of one size may share memory.
            const int32_t status =
                input.GetTimestamps(first, n, reinterpret_cast<int64_t*>(sequence.timestamps.data() + begin));
            // No step has run yet, so each entry names its own input record.
            for (int64_t i = begin; i < end; ++i) sequence.records[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
            // The piece's view memory is let go of as soon as its timestamps are copied.
            input.ReleaseRecords(first, n);
            return status;
        },
        [&](int32_t&& status) { read = read && status == 0; },
        [&](int64_t done) {
            if (phase) phase->SetPos(static_cast<int32_t>(done));
        });
    // A changed input is checked first, so it gets its own message, even when every piece read
    // without error.
    if (input.ReportIfChanged()) return -1;
    if (!read) {
        ShowMessage("Error; the records of " + input.FileName() + " could not be read.");
        return -1;
    }
    return 0;
}

int32_t RecordInput::Digest(Sha256& digest) const { return dataFile.DigestFile(source, digest) == 0 ? 0 : -1; }

uint64_t RecordInput::FileSize() const { return dataFile.FileSize(source); }

int32_t Recording::Open() {
    if (input.IsOpen()) return 0;
    if (input.Open(fileName) != 0) return -1;
    if (digests) {
        // The digest is taken while the corrections go on. It is stored only when hashing succeeds
        // and the file did not change meanwhile.
        digestTask.Start([this] {
            Sha256 digest;
            // A file that changed while it was read has no digest to give.
            if (input.Digest(digest) == 0 && !input.Changed()) inputDigest = digest.Finish();
        });
    }
    return 0;
}

std::string Recording::InputDigest() {
    try {
        // If the wait throws, the digest is left empty.
        digestTask.Wait();
    } catch (const std::exception&) {
        inputDigest.clear();
    }
    return inputDigest;
}

int32_t Recording::ReadOnce(ProgressPhase* phase) {
    // Later calls return at once without rereading. Steps after the first therefore see the
    // sequence as earlier steps left it.
    if (read) return 0;
    if (Open() != 0 || ReadSequence(input, sequence, phase) != 0) return -1;
    // The flag is set only after a successful read, so the callback sees the input's own
    // timestamps exactly once.
    read = true;
    if (onRead) onRead(sequence);
    return 0;
}

} // namespace orvandel

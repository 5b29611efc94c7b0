// Byte layouts of the record files: the header block, the video tracker and
// event records, the record size and timestamp position of every file kind,
// and the status codes of the data file layer.
//
// All numbers are little-endian. Record fields are not aligned: timestamps are
// read and written through memcpy, never through an aligned 64-bit access.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>

namespace orvandel {

// Sizes and offsets.
inline constexpr int32_t HeaderSize = 16384;
inline constexpr int32_t MagicLength = 18;
inline constexpr char HeaderMagic[] = "######## Vestimark";
inline constexpr int32_t VideoRecordSize = 1828;
inline constexpr int32_t EventRecordSize = 184;
inline constexpr int32_t RecordTimestampOffset = 6;  // video and event records
inline constexpr int32_t EventStringOffset = 56;
inline constexpr int32_t EventStringLength = 128;
inline constexpr int32_t ConfigEntrySize = 260;
inline constexpr int32_t MaxSources = 256;
inline constexpr char TextHeaderMarker[] = "%%BEGINHEADER";

// File kinds (FileType codes).
inline constexpr int32_t FileTypeQse = 1;
inline constexpr int32_t FileTypeQst = 2;
inline constexpr int32_t FileTypeQts = 3;
inline constexpr int32_t FileTypeQtt = 4;
inline constexpr int32_t FileTypeQcs = 5;
inline constexpr int32_t FileTypeQev = 6;
inline constexpr int32_t FileTypeQvt = 7;
inline constexpr int32_t FileTypeTextHeader = 20;

// Status codes of the data file layer; 0 is success.
inline constexpr int32_t ErrFailed = -1;
inline constexpr int32_t ErrNoSuchSource = -2;
inline constexpr int32_t ErrNotLoaded = -601;
inline constexpr int32_t ErrInvalidRequest = -603;
inline constexpr int32_t ErrHeaderOverrun = -606;
inline constexpr int32_t ErrAlreadyOpen = -2401;
inline constexpr int32_t ErrNotOpen = -2402;
inline constexpr int32_t ErrWrongFileType = -2403;

// The one table of the record kinds: each kind's code, extension, record
// size, timestamp position, and its place in the order in which the layouts
// are tried on an old-style dat file whose size does not decide its kind
// (see ProbeFileType). The extension lookup, the size and probe tables and
// the record buffer factory all come from it.
struct FileTypeInfo {
    int32_t code;
    const char* extension;
    int32_t recordSize;
    int32_t timestampOffset;
    int32_t probeOrder;
};
// Kinds 1 to 7 in code order.
inline constexpr FileTypeInfo KnownFileTypes[] = {
    {FileTypeQse, "qse", 112, 0, 2},  {FileTypeQst, "qst", 176, 0, 1},  {FileTypeQts, "qts", 8, 0, 6},
    {FileTypeQtt, "qtt", 304, 0, 0},  {FileTypeQcs, "qcs", 1044, 0, 3}, {FileTypeQev, "qev", 184, 6, 4},
    {FileTypeQvt, "qvt", 1828, 6, 5},
};
inline constexpr int32_t KnownFileTypeCount = static_cast<int32_t>(std::size(KnownFileTypes));
// The info of kind `code`, or nullptr for a code outside 1 to 7.
constexpr const FileTypeInfo* FindFileTypeInfo(int32_t code) {
    for (const auto& info : KnownFileTypes)
        if (info.code == code) return &info;
    return nullptr;
}
// The kind's extension ("qvt"), or "unknown".
constexpr const char* FileTypeExtension(int32_t code) {
    const FileTypeInfo* info = FindFileTypeInfo(code);
    return info ? info->extension : "unknown";
}
// The kind as people call it: "video tracker", "event", or its extension.
constexpr const char* FileTypeName(int32_t code) {
    return code == FileTypeQvt ? "video tracker" : code == FileTypeQev ? "event" : FileTypeExtension(code);
}

// Reads the 8-byte little-endian timestamp at `offset` of `record`.
inline int64_t ReadTimestamp(const uint8_t* record, int32_t offset) {
    uint8_t bytes[8];
    std::memcpy(bytes, record + offset, 8);
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return static_cast<int64_t>(value);
}

// Writes `timestamp` at `offset` of `record`, leaving every other byte as it is.
inline void WriteTimestamp(uint8_t* record, int32_t offset, int64_t timestamp) {
    uint64_t value = static_cast<uint64_t>(timestamp);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    std::memcpy(record + offset, bytes, 8);
}

// The difference a - b of two timestamps, wrapping in 64 bits, as the
// corrections take it; each reads it as signed or unsigned as it needs.
constexpr uint64_t TimestampDifference(uint64_t a, uint64_t b) { return a - b; }

// Intervals between records from this many microseconds (half a second) on
// are gaps in a recording, not frame intervals: smoothing leaves them out of
// its frame period, and info and the plots count them apart.
inline constexpr int64_t LongInterval = 500000;

// Whole-record types. Their bytes are the file's bytes; use the functions
// above for the timestamp field.
struct VideoRecord {
    uint8_t bytes[VideoRecordSize];
};
struct EventRecord {
    uint8_t bytes[EventRecordSize];
};
struct FileHeader {
    uint8_t bytes[HeaderSize];
};
static_assert(sizeof(VideoRecord) == VideoRecordSize);
static_assert(sizeof(EventRecord) == EventRecordSize);
static_assert(sizeof(FileHeader) == HeaderSize);

} // namespace orvandel

// File kind and header recognition. The kind of a file is a pure function of
// its name, its size and its leading bytes (IdentifyFileKind); the overloads
// that take a file only read those bytes and delegate. Nothing here reports
// a message; the record buffer that asks reports failures. Seek and read
// failures of a file raise FileException and pass to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "datafile/Formats.h"

namespace orvandel {

class File;

// The kinds a record file can be detected as; each value is the kind's
// FileType code (Formats.h), which GetFileType reports. Detection never
// yields the text-header code 20.
enum class FileKind : int32_t {
    Unknown = 0,  // the kind cannot be decided
    Qse = FileTypeQse,
    Qst = FileTypeQst,
    Qts = FileTypeQts,
    Qtt = FileTypeQtt,
    Qcs = FileTypeQcs,
    Qev = FileTypeQev,
    Qvt = FileTypeQvt,
};
constexpr int32_t FileTypeCode(FileKind kind) { return static_cast<int32_t>(kind); }

// The most leading bytes IdentifyFileKind looks at: the header block and
// 100 records of the largest kind, enough for the probe of any layout.
inline constexpr size_t KindProbeLength = HeaderSize + 100 * static_cast<size_t>(VideoRecordSize);

// How many leading bytes the kind of a file named `fileName` needs:
// KindProbeLength for an old-style dat file, 0 when the name decides.
size_t LeadingBytesFor(std::string_view fileName);

// The kind of a file from its name (folder included or not), its size in
// bytes and its leading bytes: the first min(size, LeadingBytesFor(name))
// bytes of the file, or fewer when it holds fewer now. By the last three
// characters of the lower-cased name; for "dat", by the data size (after
// the header block when the bytes begin with the magic line), or by a probe
// of the timestamps in the leading bytes. Opens and reads nothing.
FileKind IdentifyFileKind(std::string_view fileName, uint64_t size, std::span<const uint8_t> leading);
// Reads the leading bytes of `file` (from its start; the position afterwards
// is not defined) and delegates, with the file's name and length.
FileKind IdentifyFileKind(File& file);

// Kind by the last three characters of the lower-cased name (folder removed):
// a kind code 1 to 7, 0 for "dat" (content analysis needed), or -1.
int32_t FileTypeFromName(const std::string& fileName);

// Kind by data size alone: the kind whose record size alone divides `size`,
// or 0 when none or several do.
int32_t FileTypeFromSize(uint64_t size);

// True when `bytes` (of `count` bytes) begin with the 18-byte magic line.
bool IsHeaderMagic(const uint8_t* bytes, size_t count);
// Reads 18 bytes at position 0 of `file` and seeks back to 0.
bool HasHeaderMagic(File& file);

// 0 with the kind code in `type`, or -1 (ErrFailed): IdentifyFileKind(file)
// as a status. The file position afterwards is not defined.
int32_t DetectFileType(File& file, int32_t& type);

// Whether the timestamps in `bytes`, read at `stride` from the first record
// at `start`, form a strictly rising run: 99 rises, or at least 5 when the
// bytes end first.
bool CheckTimestampRun(std::span<const uint8_t> bytes, int32_t stride, int32_t timestampOffset, uint64_t start);
// The first layout of the probe order whose timestamps form a run from
// `start` (the end of the header block, 16384 or 0): its kind code, or 0.
int32_t ProbeFileType(std::span<const uint8_t> bytes, uint64_t start);

// Looks `keyword` up in a 16384-byte header block without changing it.
// 0 with the value, ErrInvalidRequest when the keyword does not occur,
// ErrHeaderOverrun when the value would begin past the block.
int32_t FindHeaderValue(const uint8_t* header, const std::string& keyword, std::string& value);

} // namespace orvandel

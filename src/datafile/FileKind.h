// File kind and header recognition. Nothing here reports a message; the
// record buffer that asks reports failures. Seek and read failures of the
// file raise FileException and pass to the caller.
#pragma once

#include <cstdint>
#include <string>

#include "datafile/Formats.h"

namespace orvandel {

class File;

// Kind by the last three characters of the lower-cased name (folder removed):
// a kind code 1 to 7, 0 for "dat" (content analysis needed), or -1.
int32_t FileTypeFromName(const std::string& fileName);

// Kind by data size alone: the kind whose record size alone divides `size`,
// or 0 when none or several do.
int32_t FileTypeFromSize(uint64_t size);

// True when `bytes` (of `count` bytes) begin with the 18-byte magic line.
bool IsHeaderMagic(const uint8_t* bytes, size_t count);

// 0 with the kind in `type`, or -1 (ErrFailed). The file position afterwards
// is not defined.
int32_t DetectFileType(File& file, int32_t& type);
// Reads 18 bytes at position 0 and seeks back to 0.
bool HasHeaderMagic(File& file);
// Called at the end of the header block (16384 or 0); returns a kind or 0 and
// leaves the file at position 0.
int32_t ProbeFileType(File& file);
bool CheckTimestampRun(File& file, int32_t stride, int32_t timestampOffset, uint64_t start);

// Looks `keyword` up in a 16384-byte header block without changing it.
// 0 with the value, ErrInvalidRequest when the keyword does not occur,
// ErrHeaderOverrun when the value would begin past the block.
int32_t FindHeaderValue(const uint8_t* header, const std::string& keyword, std::string& value);

} // namespace orvandel

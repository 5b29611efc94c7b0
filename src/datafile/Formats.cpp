// The record layouts and FindFileTypeInfo are defined inline in Formats.h;
// this unit only checks the layout constants once more at build time.
#include "datafile/Formats.h"

namespace orvandel {

static_assert(FindFileTypeInfo(FileTypeQvt)->recordSize == VideoRecordSize);
static_assert(FindFileTypeInfo(FileTypeQev)->recordSize == EventRecordSize);
static_assert(FindFileTypeInfo(FileTypeQvt)->timestampOffset == RecordTimestampOffset);
static_assert(FindFileTypeInfo(FileTypeTextHeader) == nullptr);

} // namespace orvandel

// The record layouts and FindFileTypeInfo are defined inline in Formats.h;
// this unit only checks the layout constants once more at build time.
#include "datafile/Formats.h"

namespace orvandel {

static_assert(FindFileTypeInfo(FileTypeQvt)->recordSize == VideoRecordSize);
static_assert(FindFileTypeInfo(FileTypeQev)->recordSize == EventRecordSize);
static_assert(FindFileTypeInfo(FileTypeQvt)->timestampOffset == RecordTimestampOffset);
static_assert(FindFileTypeInfo(FileTypeTextHeader) == nullptr);

// Every kind has its own place in the probe order.
constexpr bool ProbeOrderIsAPermutation() {
    for (int32_t place = 0; place < KnownFileTypeCount; ++place) {
        int found = 0;
        for (const auto& info : KnownFileTypes) found += info.probeOrder == place ? 1 : 0;
        if (found != 1) return false;
    }
    return true;
}
static_assert(ProbeOrderIsAPermutation());

} // namespace orvandel

// Signal dispositions the platform layer relies on.
#pragma once

namespace orvandel {

// A write past the process's file-size limit raises SIGXFSZ, whose default
// action ends the process. Ignored, the write fails with EFBIG instead and
// is reported like any failed write. Called before the first file is
// created; a handler the program installed itself is left in place.
void IgnoreFileSizeSignal();

} // namespace orvandel

// The event file writer: one 184-byte event record per event, with the
// event's timestamp at offset 6 and a text prefix followed by the event's
// number in signed decimal in the event string. The record is cleared once
// per file, not once per event, so the bytes after a text's terminating zero
// keep what an earlier, longer text of the same file left there. An empty
// list still gives a file, of 0 bytes. No header block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corrections/WrittenFile.h"

namespace orvandel {

struct Event {
    uint64_t timestamp;
    uint64_t number;
};

struct EventFileTexts {
    const char* prefix;
    const char* openFailure;   // shown with the OS error code when the file cannot be created
    const char* writeFailure;  // introduces the OS error code when a write fails
};

// Writes `count` events, event k given by `eventAt(k)`, to `fileName`
// (atomically, like every output), with the digest of its bytes when asked.
// 0, or -1 after one message; the file is added to `written` once it is in
// place.
int32_t WriteEventFile(const std::string& fileName, size_t count, const std::function<Event(size_t)>& eventAt,
                       const EventFileTexts& texts, bool digest, std::vector<WrittenFile>& written);

} // namespace orvandel

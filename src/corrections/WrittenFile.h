// A file a run wrote, as its report lists it.
#pragma once

#include <cstdint>
#include <string>

namespace orvandel {

struct WrittenFile {
    std::string name;
    uint64_t size = 0;
    int64_t records = 0;
    std::string sha256;  // empty unless the run asked for digests
};

} // namespace orvandel

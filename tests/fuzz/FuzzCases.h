// Small hand-made inputs for the fuzz targets: each target's corpus is
// seeded with them (run the target with ORVANDEL_FUZZ_WRITE_CASES=FOLDER and
// it writes them there and stops), and the ordinary tests replay them with
// every crash input kept in regressions/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvandel::fuzz {

struct FuzzCase {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<FuzzCase> HandMadeCases();

// A temporary folder for one target's files, removed at exit. Aborts when
// it cannot be made: a target that cannot run must not pass.
const std::string& ScratchFolder();

// A new, empty folder under the system's temporary folder (the caller
// removes it). Aborts when it cannot be made.
std::string NewTemporaryFolder();

} // namespace orvandel::fuzz

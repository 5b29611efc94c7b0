/*
 * Builds hand-made seed inputs for the fuzzers and supplies their temporary folders. AddRecord,
 * Records and Header assemble video tracker recordings from timestamps and record contents, and
 * HandMadeCases joins them into named cases covering empty, header-only, duplicate, out-of-order,
 * extreme-time and truncated inputs. NewTemporaryFolder makes a fresh folder under the system
 * temporary directory. ScratchFolder keeps one such folder per process, created on first call and
 * removed at exit. LLVMFuzzerInitialize writes the cases out and stops when an environment
 * variable names a folder.
 */
#include "FuzzCases.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <limits>

#include "datafile/Formats.h"

namespace orvandel::fuzz {

namespace {

// A video tracker record with timestamp `timestamp` and content `content`
// (records of equal content match byte for byte but for the timestamp).
void AddRecord(std::vector<uint8_t>& bytes, int64_t timestamp, int content) {
    const size_t at = bytes.size();
    bytes.resize(at + VideoRecordSize);
    // Each byte depends only on content and position, wrapping modulo 256, so records of equal
    // content differ only where the timestamp is then written over them.
    for (int32_t i = 0; i < VideoRecordSize; ++i) bytes[at + i] = static_cast<uint8_t>(content * 31 + i * 7);
    WriteTimestamp(bytes.data() + at, RecordTimestampOffset, timestamp);
}

std::vector<uint8_t> Records(const std::vector<int64_t>& timestamps, const std::vector<int>& contents = {}) {
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < timestamps.size(); ++k)
        AddRecord(bytes, timestamps[k], k < contents.size() ? contents[k] : static_cast<int>(k));
    return bytes;
}

std::vector<uint8_t> Header() {
    std::vector<uint8_t> header(HeaderSize, 0);
    const std::string text = std::string(HeaderMagic) + "\r\n File\r\n-Keyword  Value\r\n";
    // The rest of the block stays zero.
    std::copy(text.begin(), text.end(), header.begin());
    return header;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

std::vector<FuzzCase> HandMadeCases() {
    constexpr int64_t T = 10000000;
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    std::vector<int64_t> clean;
    // Eight timestamps 33333 apart from T: T, T + 33333, … T + 233331.
    for (int k = 0; k < 8; ++k) clean.push_back(T + 33333 * k);
    std::vector<uint8_t> partial = Records(clean);
    // Leaves seven whole records and a trailing part of the eighth.
    partial.resize(partial.size() - VideoRecordSize / 2);
    return {
        {"empty", {}},
        {"magic-line", std::vector<uint8_t>(HeaderMagic, HeaderMagic + MagicLength)},
        {"header-only", Header()},
        {"one-record", Records({T})},
        {"clean", Records(clean)},
        {"clean-with-header", Joined(Header(), Records(clean))},
        {"duplicates", Records({T, T + 33333, T + 33338, T + 66666, T + 66670, T + 99999}, {0, 1, 1, 3, 3, 5})},
        {"late-ntsc-field", Records({T, T + 33333, T + 66666, T + 99999, T + 16675, T + 133332})},
        {"late-pal-field", Records({T, T + 40000, T + 80000, T + 120000, T + 20000, T + 160000})},
        {"out-of-order", Records({T, T + 66666, T + 33333, T + 99999, T - 5, T + 133332})},
        {"toward-zero", Records({400000, 300000, 200000, 10, 33343, 66676})},
        {"gaps-only", Records({T, T + 600000, T + 1200000, T + 1800000})},
        {"extremes", Records({Max, Min, 0, -1, Max - 1, 1})},
        {"partial-record", partial},
    };
}

std::string NewTemporaryFolder() {
    // A random name, created only when it was not there.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("orvandel-fuzz-" + std::to_string(random()));
        std::error_code error;
        // create_directory returns false when the name already exists, so a folder that was
        // already there is never reused.
        if (std::filesystem::create_directory(candidate, error)) return candidate.string();
    }
    // No free name in 100 attempts.
    std::abort();
}

const std::string& ScratchFolder() {
    // Removed with everything in it when the program ends.
    struct Scratch {
        std::string path;
        Scratch() : path(NewTemporaryFolder()) {}
        ~Scratch() {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
    // Built on first call only; its destructor runs at normal program exit.
    static const Scratch scratch;
    return scratch.path;
}

} // namespace orvandel::fuzz

// libFuzzer calls this before fuzzing: with ORVANDEL_FUZZ_WRITE_CASES set,
// the hand-made cases are written to that folder and the program stops.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("ORVANDEL_FUZZ_WRITE_CASES")) {
        std::filesystem::create_directories(folder);
        for (const auto& c : orvandel::fuzz::HandMadeCases()) {
            std::ofstream out(std::filesystem::path(folder) / c.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
            // A failed open or write stops the program rather than leaving a missing or short
            // case.
            if (!out) std::abort();
        }
        // Exits before any fuzzing starts.
        std::exit(0);
    }
    return 0;
}

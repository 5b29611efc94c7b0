/*
 * Builds record files for tests in memory, writes them into a TempDir folder, and reads their
 * bytes, timestamps or event records back. BuildRecordFile is the hub. It lays an optional header
 * block before one fixed-size record per timestamp, each filled by FillRecord's pattern and then
 * stamped with WriteTimestamp. The readers find records by stepping from the header's end in
 * record-size strides. BuildRestamped, VideoTimestamps and ReadEvents use the fixed video or event
 * record sizes, so they fit only files with that layout.
 */
#include "support/Fixture.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace orvandel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, created only when it was not there.
    std::random_device random;
    // Up to 100 random names are tried. create_directory returns false both when the name already
    // exists and on error, so the loop takes a folder only when it made it itself.
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("orvandel-test-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) path = candidate.string();
    }
    if (path.empty()) throw std::runtime_error("cannot create a temporary folder");
#else
    std::string pattern = (fs::temp_directory_path() / "orvandel-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so after it succeeds
    // `pattern` holds the chosen name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path = pattern;
#endif
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind silently.
    fs::remove_all(path, error);
}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to make List comparable in
    // tests.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> MakeHeader(const std::string& text) {
    std::vector<uint8_t> header(HeaderSize, 0);
    std::string content = std::string(HeaderMagic) + text;
    // Text that does not fit after the magic is cut off at HeaderSize; shorter text leaves the
    // rest of the block zero.
    std::memcpy(header.data(), content.data(), std::min<size_t>(content.size(), HeaderSize));
    return header;
}

void FillRecord(uint8_t* record, int32_t recordSize, int32_t timestampOffset, int32_t contentId) {
    // Unsigned arithmetic wraps modulo 2^32, so every id gives some seed, and equal ids give equal
    // byte sequences.
    uint32_t state = 2654435761u * static_cast<uint32_t>(contentId + 1) + 12345u;
    for (int32_t b = 0; b < recordSize; ++b) {
        // The state advances for every byte, the skipped timestamp bytes included, so a byte's
        // value depends only on its offset and the id. It takes bits 16 to 23 of the state.
        state = state * 1103515245u + 12345u;
        if (b >= timestampOffset && b < timestampOffset + 8) continue;
        record[b] = static_cast<uint8_t>(state >> 16);
    }
}

std::vector<uint8_t> BuildRecordFile(const RecordFileSpec& fileSpec) {
    const FileTypeInfo* info = FindFileTypeInfo(fileSpec.fileType);
    if (!info) throw std::invalid_argument("unknown file type");
    std::vector<uint8_t> bytes;
    // Without a header, record 0 starts at byte 0.
    if (fileSpec.withHeader) bytes = MakeHeader(fileSpec.headerText);
    std::vector<uint8_t> record(info->recordSize);
    for (size_t i = 0; i < fileSpec.timestamps.size(); ++i) {
        int32_t id = i < fileSpec.contentIds.size() ? fileSpec.contentIds[i] : static_cast<int32_t>(i);
        // Each record starts from zeros, so the eight bytes FillRecord skips are zero before
        // WriteTimestamp stamps them.
        std::fill(record.begin(), record.end(), 0);
        FillRecord(record.data(), info->recordSize, info->timestampOffset, id);
        WriteTimestamp(record.data(), info->timestampOffset, fileSpec.timestamps[i]);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    // Trailing bytes shorter than a record are skipped by VideoTimestamps and ReadEvents, whose
    // loops stop before a partial record.
    bytes.insert(bytes.end(), fileSpec.trailing.begin(), fileSpec.trailing.end());
    return bytes;
}

std::vector<uint8_t> BuildRestamped(const RecordFileSpec& fileSpec, const std::vector<int64_t>& timestamps) {
    std::vector<uint8_t> bytes = BuildRecordFile(fileSpec);
    // Record i is rewritten at start + i * VideoRecordSize. `timestamps` must have no more entries
    // than fileSpec.timestamps, because these writes are not checked against the buffer's size.
    const size_t start = fileSpec.withHeader ? HeaderSize : 0;
    for (size_t i = 0; i < timestamps.size(); ++i)
        WriteTimestamp(bytes.data() + start + i * VideoRecordSize, RecordTimestampOffset, timestamps[i]);
    return bytes;
}

std::string WriteRecordFile(const std::string& path, const RecordFileSpec& fileSpec) {
    WriteFileBytes(path, BuildRecordFile(fileSpec));
    return path;
}

std::string WriteVideoFile(const std::string& path, const std::vector<int64_t>& timestamps,
                           bool withHeader) {
    RecordFileSpec fileSpec;
    fileSpec.timestamps = timestamps;
    fileSpec.withHeader = withHeader;
    return WriteRecordFile(path, fileSpec);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    // Opening at the end (ate) makes tellg return the file's size for sizing the buffer.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read leaves the stream failed and throws rather than returning zero-padded bytes.
    if (!in) throw std::runtime_error("cannot read " + path);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write do nothing, so this one check covers both open and write
    // failures.
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
    std::error_code error;
    // symlink_status counts a dangling link as existing; on error it yields a status that exists()
    // reports as false.
    return fs::exists(fs::symlink_status(path, error));
}

bool ShortenFile(const std::string& path, uint64_t size) {
    std::error_code error;
    fs::resize_file(path, size, error);
    if (!error) return true;
#ifdef _WIN32
    // Wine's own: the Linux name of a Windows path (freed with HeapFree).
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    // The Wine export is looked up at run time; outside Wine it is absent and the call returns
    // false.
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixFileName) return false;
    char* unixName = unixFileName(fs::path(path).c_str());
    if (!unixName) return false;
    const std::string name(unixName);
    HeapFree(GetProcessHeap(), 0, unixName);
    std::wstring commandLine = L"truncate -s " + std::to_wstring(size) + L" \"" + fs::path(name).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The Linux truncate is started through Wine's Z: drive, which maps the Linux root.
    if (!CreateProcessW(L"Z:\\usr\\bin\\truncate", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return false;
    // A Linux program's handle cannot be waited for: the size tells.
    if (started.hThread) CloseHandle(started.hThread);
    if (started.hProcess) CloseHandle(started.hProcess);
    // Polls up to 1000 times at 10 ms, about 10 s, comparing the 64-bit size built from its two
    // halves; on timeout it falls through to false.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(fs::path(path).c_str(), GetFileExInfoStandard, &data) &&
            ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == size)
            return true;
        Sleep(10);
    }
#endif
    // On other systems, a failed resize_file means false with no other attempt.
    return false;
}

size_t PageSize() {
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
#else
    return static_cast<size_t>(::sysconf(_SC_PAGESIZE));
#endif
}

std::vector<int64_t> VideoTimestamps(const std::vector<uint8_t>& fileBytes, bool withHeader) {
    size_t start = withHeader ? HeaderSize : 0;
    std::vector<int64_t> timestamps;
    // The loop stops before any partial record: a header plus 2.5 records gives 2 timestamps.
    for (size_t at = start; at + VideoRecordSize <= fileBytes.size(); at += VideoRecordSize)
        timestamps.push_back(ReadTimestamp(fileBytes.data() + at, RecordTimestampOffset));
    return timestamps;
}

std::vector<int64_t> VideoTimestampsOf(const std::string& path, bool withHeader) {
    return VideoTimestamps(ReadFileBytes(path), withHeader);
}

std::vector<Event> ReadEvents(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<Event> events;
    for (size_t at = 0; at + EventRecordSize <= bytes.size(); at += EventRecordSize) {
        const uint8_t* record = bytes.data() + at;
        const char* text = reinterpret_cast<const char*>(record + EventStringOffset);
        // strnlen bounds a string that fills all EventStringLength bytes without a terminator.
        events.push_back({ReadTimestamp(record, RecordTimestampOffset),
                          std::string(text, strnlen(text, EventStringLength))});
    }
    return events;
}

std::vector<std::string> RecordingProgressSink::Captions() const {
    std::vector<std::string> captions;
    // There is one caption per Open call, in the order the windows were opened; an unset caption
    // is empty.
    for (const auto& window : windows) captions.push_back(window.caption);
    return captions;
}

} // namespace orvandel::test

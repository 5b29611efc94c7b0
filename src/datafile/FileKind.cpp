#include "datafile/FileKind.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "platform/File.h"

namespace orvandel {

namespace {

// Old-style files whose kind comes from their contents.
constexpr char ContentAnalysisExtension[] = "dat";

// The known kinds in the order their layouts are tried by the probe.
constexpr std::array<const FileTypeInfo*, KnownFileTypeCount> ProbeOrder() {
    std::array<const FileTypeInfo*, KnownFileTypeCount> order{};
    for (const auto& info : KnownFileTypes) order[static_cast<size_t>(info.probeOrder)] = &info;
    return order;
}
constexpr auto ProbeTable = ProbeOrder();

// A run of timestamps fits once this many rises are seen, or, at the end of
// a shorter file, at least MinRises.
constexpr int MaxRises = 99;
constexpr int MinRises = 5;

// The timestamp whose 8 bytes begin at `at`, when they are all in `bytes`.
bool TimestampAt(std::span<const uint8_t> bytes, uint64_t at, int64_t& timestamp) {
    if (at > bytes.size() || bytes.size() - at < 8) return false;
    timestamp = ReadTimestamp(bytes.data() + at, 0);
    return true;
}

} // namespace

int32_t FileTypeFromName(const std::string& fileName) {
    size_t slash = fileName.find_last_of('/');
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view last = name;
    if (last.size() > 3) last.remove_prefix(last.size() - 3);
    for (const FileTypeInfo& info : KnownFileTypes)
        if (last == info.extension) return info.code;
    return last == ContentAnalysisExtension ? 0 : ErrFailed;
}

int32_t FileTypeFromSize(uint64_t size) {
    int32_t found = 0;
    int matches = 0;
    for (const FileTypeInfo& info : KnownFileTypes) {
        if (size % static_cast<uint64_t>(info.recordSize) == 0) {
            found = info.code;
            ++matches;
        }
    }
    return matches == 1 ? found : 0;
}

bool IsHeaderMagic(const uint8_t* bytes, size_t count) {
    return count >= static_cast<size_t>(MagicLength) && std::memcmp(bytes, HeaderMagic, MagicLength) == 0;
}

bool HasHeaderMagic(File& file) {
    uint8_t bytes[MagicLength];
    size_t got = file.Read(bytes, sizeof bytes);
    file.SeekToBegin();
    return IsHeaderMagic(bytes, got);
}

bool CheckTimestampRun(std::span<const uint8_t> bytes, int32_t stride, int32_t timestampOffset, uint64_t start) {
    uint64_t at = start + static_cast<uint64_t>(timestampOffset);
    int64_t previous = 0;
    if (!TimestampAt(bytes, at, previous)) return false;
    int rises = 0;
    for (;;) {
        at += static_cast<uint64_t>(stride);
        int64_t next = 0;
        if (!TimestampAt(bytes, at, next)) break;
        if (next <= previous) return false;
        previous = next;
        if (++rises == MaxRises) return true;
    }
    return rises >= MinRises;
}

int32_t ProbeFileType(std::span<const uint8_t> bytes, uint64_t start) {
    for (const FileTypeInfo* info : ProbeTable)
        if (CheckTimestampRun(bytes, info->recordSize, info->timestampOffset, start)) return info->code;
    return 0;
}

size_t LeadingBytesFor(std::string_view fileName) {
    return FileTypeFromName(std::string(fileName)) == 0 ? KindProbeLength : 0;
}

FileKind IdentifyFileKind(std::string_view fileName, uint64_t size, std::span<const uint8_t> leading) {
    const int32_t byName = FileTypeFromName(std::string(fileName));
    if (byName == ErrFailed) return FileKind::Unknown;
    if (byName != 0) return static_cast<FileKind>(byName);
    // An old-style dat file: its kind comes from its data size, or from a
    // probe of its timestamps when the size fits several kinds or none.
    // The data size is taken in unsigned 64-bit arithmetic. A file that has
    // the magic line but is shorter than the header block gets a meaningless
    // size here; it is refused either way, by the probe or when its header
    // block comes up short.
    uint64_t dataSize = size;
    uint64_t dataStart = 0;
    if (IsHeaderMagic(leading.data(), leading.size())) {
        dataSize -= HeaderSize;
        dataStart = HeaderSize;
    }
    if (const int32_t bySize = FileTypeFromSize(dataSize); bySize != 0) return static_cast<FileKind>(bySize);
    // The leading bytes hold 100 records of any layout after the header
    // block, all a run needs; a shorter file ends the run where it ends.
    if (const int32_t probed = ProbeFileType(leading, dataStart); probed != 0) return static_cast<FileKind>(probed);
    return FileKind::Unknown;
}

FileKind IdentifyFileKind(File& file) {
    const std::string& name = file.GetFilePath();
    const uint64_t size = file.GetLength();
    std::vector<uint8_t> leading(static_cast<size_t>(std::min<uint64_t>(size, LeadingBytesFor(name))));
    if (!leading.empty()) {
        file.SeekToBegin();
        leading.resize(file.Read(leading.data(), leading.size()));
    }
    return IdentifyFileKind(name, size, leading);
}

int32_t DetectFileType(File& file, int32_t& type) {
    const FileKind kind = IdentifyFileKind(file);
    if (kind == FileKind::Unknown) return ErrFailed;
    type = FileTypeCode(kind);
    return 0;
}

int32_t FindHeaderValue(const uint8_t* header, const std::string& keyword, std::string& value) {
    // The block is read as one text that ends at its first NUL byte, or at
    // its last byte, which counts as the end whatever it holds.
    const char* chars = reinterpret_cast<const char*>(header);
    std::string_view text(chars, strnlen(chars, HeaderSize - 1));
    size_t at = text.find(keyword);
    if (at == std::string_view::npos) return ErrInvalidRequest;
    size_t start = at + keyword.size();
    if (start >= static_cast<size_t>(HeaderSize)) return ErrHeaderOverrun;
    std::string_view rest = text.substr(start);
    // The value runs to the end of its line; a keyword followed directly by
    // CR LF has the empty value.
    size_t lineEnd = rest.find("\r\n");
    if (lineEnd != std::string_view::npos) rest = rest.substr(0, lineEnd);
    value.clear();
    for (char c : rest)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') value += c;
    return 0;
}

} // namespace orvandel

/*
 * Builds output names by dropping the input name's last four bytes and adding a suffix, and moves
 * them into an output folder by last path component; on Windows '\' also counts as a folder
 * separator.
 */
#include "corrections/OutputNames.h"

namespace orvandel {

namespace {

// Folder separators: '/' everywhere, and '\' too on Windows.
#ifdef _WIN32
constexpr char Separators[] = "/\\";
#else
constexpr char Separators[] = "/";
#endif

} // namespace

std::string MakeOutputName(const std::string& inputName, const char* suffix) {
    // The last 4 bytes are dropped whatever they hold (normally ".qvt").
    std::string base = inputName.size() < 4 ? std::string() : inputName.substr(0, inputName.size() - 4);
    return base + suffix;
}

std::string LastPathComponent(const std::string& path) {
    const size_t separator = path.find_last_of(Separators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool LeavesRoomForSuffix(const std::string& inputName) {
    // For example, "data/qvt" has the last component "qvt", only 3 bytes, so it fails.
    return inputName.empty() || LastPathComponent(inputName).size() > 4;
}

std::string OutputNameBase(const std::string& inputName, const std::string& outputFolder) {
    if (outputFolder.empty()) return inputName;
    // A "/" is added only when the folder does not already end in a separator.
    const bool endsInSeparator = std::string(Separators).find(outputFolder.back()) != std::string::npos;
    return outputFolder + (endsInSeparator ? "" : "/") + LastPathComponent(inputName);
}

} // namespace orvandel

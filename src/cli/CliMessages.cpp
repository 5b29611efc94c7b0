#include "cli/CliMessages.h"

#include <cctype>
#include <cstdlib>
#include <regex>

namespace orvandel::cli {

namespace {

// " in Function()" and " in the Name class".
const std::regex& InternalNames() {
    static const std::regex names(R"( in [A-Za-z_][A-Za-z0-9_]*\(\)| in the [A-Za-z_][A-Za-z0-9_]* class)");
    return names;
}

// The words that introduce an OS error code at the end of a text.
const std::regex& CodeIntroducer() {
    static const std::regex introducer(
        R"([\s,;:]*(microsoft error code:|GetLastError =|Win Err:|last error =|Error =)\s*$)");
    return introducer;
}

struct OsError {
    std::string text;   // what comes before the code
    std::string file;
    std::string words;
};

// Splits "TEXT<code> (FILE: WORDS)", where WORDS are the system's words for
// the code; false for any other text.
bool SplitOsError(const std::string& line, OsError& error) {
    if (line.empty() || line.back() != ')') return false;
    for (size_t open = line.find(" ("); open != std::string::npos; open = line.find(" (", open + 1)) {
        size_t digits = open;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1]))) --digits;
        if (digits == open) continue;
        if (digits > 0 && line[digits - 1] == '-') --digits;
        const int code = std::atoi(line.c_str() + digits);
        const std::string words = OsErrorText(code);
        const std::string tail = ": " + words + ")";
        const size_t fileAt = open + 2;
        if (line.size() < fileAt + tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        error.text = line.substr(0, digits);
        error.file = line.substr(fileAt, line.size() - tail.size() - fileAt);
        error.words = words;
        return true;
    }
    return false;
}

std::string WithoutInternalNames(const std::string& text) {
    std::string plain = std::regex_replace(text, InternalNames(), "");
    // "class , Error" leaves a space before the comma.
    for (size_t at = plain.find(" ,"); at != std::string::npos; at = plain.find(" ,", at)) plain.erase(at, 1);
    return plain;
}

} // namespace

std::string CliMessageText(const std::string& text, const std::string& aboutFile) {
    OsError error;
    if (!SplitOsError(text, error)) return WithoutInternalNames(text);
    std::string plain = std::regex_replace(WithoutInternalNames(error.text), CodeIntroducer(), "");
    while (!plain.empty() && (plain.back() == ' ' || plain.back() == '.')) plain.pop_back();
    const bool named = error.file == aboutFile || plain.find(error.file) != std::string::npos;
    return plain + " (" + (named ? "" : error.file + ": ") + error.words + ")";
}

void NamedMessageSink::Show(const std::string& text) {
    const std::string words = CliMessageText(text, file);
    inner.Show(file.empty() ? words : file + ": " + words);
}

} // namespace orvandel::cli

#include "platform/Message.h"

#include <cstdio>
#include <cstring>

namespace orvandel {

namespace {

StderrMessageSink defaultSink;  // keeps nothing, so every thread may use it
thread_local MessageSink* currentSink = &defaultSink;

} // namespace

void StderrMessageSink::Show(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

MessageSink* SetMessageSink(MessageSink* sink) {
    MessageSink* previous = currentSink;
    currentSink = sink ? sink : &defaultSink;
    return previous;
}

MessageSink* CurrentMessageSink() { return currentSink; }

std::string FormatMessage(const char* text, int64_t value) {
    constexpr size_t maxText = 479;
    std::string line(text ? text : "", text ? strnlen(text, maxText) : 0);
    if (value != 0) line += std::to_string(value);
    return line;
}

int ReportMessage(const char* text, int64_t value) {
    currentSink->Show(FormatMessage(text, value));
    return 1;
}

void ShowMessage(const std::string& text) { currentSink->Show(text); }

std::string OsErrorText(int osError) {
    if (osError <= 0) return "the system gave no reason";
    // Thread-safe where the system runs: the C library keeps its words in a
    // buffer per thread (or constant strings).
    return std::strerror(osError);
}

std::string FormatOsError(const char* text, int osError, const std::string& fileName) {
    return FormatMessage(text, osError) + " (" + fileName + ": " + OsErrorText(osError) + ")";
}

int ReportOsError(const char* text, int osError, const std::string& fileName) {
    currentSink->Show(FormatOsError(text, osError, fileName));
    return 1;
}

} // namespace orvandel

// Message reporting. Every message of the system goes through the sink
// installed on the thread that shows it: the window shows a modal box, the
// command line writes a line on stderr, tests record them. Sinks are per
// thread, so runs on threads of their own never share one, and a sink is
// called only on its own thread: a thread that the platform starts for its
// caller (the scan's second half, the block writer's thread, a background
// task) holds its messages until its caller delivers them on the caller's
// thread (see ThreadSinks.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvandel {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows one message; returns when the user has seen it (a box blocks
    // until OK is pressed).
    virtual void Show(const std::string& text) = 0;
};

// Writes each message as one line on stderr. The default sink.
class StderrMessageSink : public MessageSink {
public:
    void Show(const std::string& text) override;
};

// Collects the messages, for tests.
class RecordingMessageSink : public MessageSink {
public:
    void Show(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// Installs `sink` on the calling thread (nullptr restores the default stderr
// sink) and returns the sink that was installed there before.
MessageSink* SetMessageSink(MessageSink* sink);
// The sink installed on the calling thread.
MessageSink* CurrentMessageSink();

// Shows every message through `inner` with "prefix: " before it (nothing
// before it when the prefix is empty): messages that name the file they
// are about.
class PrefixMessageSink : public MessageSink {
public:
    PrefixMessageSink(MessageSink& inner, std::string prefix) : inner(inner), prefix(std::move(prefix)) {}
    void Show(const std::string& text) override { inner.Show(prefix.empty() ? text : prefix + ": " + text); }

private:
    MessageSink& inner;
    std::string prefix;
};

// Installs a sink for the lifetime of the object.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink& sink) : previous(SetMessageSink(&sink)) {}
    ~ScopedMessageSink() { SetMessageSink(previous); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink* previous;
};

// Builds the line shown for `text` and `value`: at most the first 479
// characters of the text, followed directly by the value in signed decimal
// when it is not zero.
std::string FormatMessage(const char* text, int64_t value);

// Shows FormatMessage(text, value). Returns 1 (the OK button).
int ReportMessage(const char* text, int64_t value);

// The system's words for an OS error code ("No such file or directory").
std::string OsErrorText(int osError);
// The line for a failure with an OS error code: FormatMessage(text,
// osError), then the file it concerns and the system's words for the code,
// as in "Error opening file; microsoft error code:2 (nosuch.qvt: No such
// file or directory)".
std::string FormatOsError(const char* text, int osError, const std::string& fileName);
// Shows FormatOsError(text, osError, fileName). Returns 1.
int ReportOsError(const char* text, int osError, const std::string& fileName);
// Shows a text without a number.
void ShowMessage(const std::string& text);

} // namespace orvandel

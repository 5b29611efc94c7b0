// The command line's words for the system's messages. The window shows each
// message as the design words it; on a terminal, where every line already
// starts with the file it is about, the names of internal functions and
// classes only get in the way, and an OS error reads best once, in words.
#pragma once

#include <string>

#include "platform/Message.h"

namespace orvandel::cli {

// `text` without " in Function()" and " in the Name class", and, when it
// ends in an OS error as the platform formats one ("...code:2 (FILE:
// WORDS)"), without the number and the words that introduce it: "TEXT
// (WORDS)", or "TEXT (FILE: WORDS)" when FILE is neither `aboutFile` nor
// named in the text already.
std::string CliMessageText(const std::string& text, const std::string& aboutFile);

// Shows every message through `inner` as "FILE: " and the command line's
// words for it (no "FILE: " for an empty file name).
class NamedMessageSink : public MessageSink {
public:
    NamedMessageSink(MessageSink& inner, std::string file) : inner(inner), file(std::move(file)) {}
    void Show(const std::string& text) override;

private:
    MessageSink& inner;
    std::string file;
};

} // namespace orvandel::cli

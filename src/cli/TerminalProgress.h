// Progress on a terminal: one bar per phase, drawn on one line of stderr
// under the phase's caption, redrawn whenever the phase's progress dialog
// redraws (about 50 times a phase) and erased when the phase ends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Message.h"
#include "platform/Progress.h"

namespace orvandel::cli {

class TerminalProgressSink : public ProgressSink {
public:
    explicit TerminalProgressSink(int fd);

    void Open() override;
    void SetCaption(const std::string& caption) override;
    void SetRange(int32_t low, int32_t high) override;
    void Show() override;
    void SetPos(int32_t position) override;
    void Close() override;

    // Ends the line the bar is on, so that a message starts on a line of its
    // own; the bar comes back on the next line at its next redraw.
    void BreakLine();

private:
    void Draw(int32_t position);
    void Put(const std::string& text);

    int fd;
    std::string caption;
    int32_t low = 0;
    int32_t high = 0;
    int32_t position = 0;
    bool shown = false;
    bool onLine = false;  // the bar is on the current line
};

// Shows messages as the default stderr sink does, after moving the bar out
// of the way.
class TerminalMessageSink : public MessageSink {
public:
    explicit TerminalMessageSink(TerminalProgressSink& progress) : progress(progress) {}
    void Show(const std::string& text) override;

private:
    TerminalProgressSink& progress;
    StderrMessageSink lines;
};

} // namespace orvandel::cli

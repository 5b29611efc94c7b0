/*
 * Draws a progress bar on one terminal line of `fd` and erases it when the phase closes. Open
 * resets the state, SetRange puts the position at the range's low end, and SetPos redraws only
 * once Show has run. `onLine` records whether the cursor sits on a bar line, so Close can wipe it
 * and BreakLine can end it.
 */
#include "cli/TerminalProgress.h"

#include <algorithm>

#include "platform/Console.h"

namespace orvandel::cli {

namespace {

constexpr int BarWidth = 24;

} // namespace

TerminalProgressSink::TerminalProgressSink(int fd) : fd(fd) {}

void TerminalProgressSink::Open() {
    caption.clear();
    low = high = position = 0;
    shown = false;
}

void TerminalProgressSink::SetCaption(const std::string& text) { caption = text; }

void TerminalProgressSink::SetRange(int32_t rangeLow, int32_t rangeHigh) {
    low = rangeLow;
    high = rangeHigh;
    position = rangeLow;
}

void TerminalProgressSink::Show() {
    shown = true;
    Draw(position);
}

void TerminalProgressSink::SetPos(int32_t newPosition) {
    position = newPosition;
    if (shown) Draw(position);
}

void TerminalProgressSink::Close() {
    // A carriage return then clear-to-end-of-line leaves the line blank, ready for whatever prints
    // next.
    if (onLine) Put("\r\033[K");
    onLine = false;
    shown = false;
}

void TerminalProgressSink::BreakLine() {
    if (onLine) Put("\n");
    onLine = false;
}

void TerminalProgressSink::Draw(int32_t at) {
    int64_t span = static_cast<int64_t>(high) - low;
    // With low 0, high 200 and at 50: done is 50, so 25% and 6 of 24 marks. An empty or reversed
    // range shows 0%.
    int64_t done = span > 0 ? std::clamp<int64_t>(static_cast<int64_t>(at) - low, 0, span) : 0;
    int percent = span > 0 ? static_cast<int>(done * 100 / span) : 0;
    int filled = span > 0 ? static_cast<int>(done * BarWidth / span) : 0;

    std::string bar = " [" + std::string(filled, '#') + std::string(BarWidth - filled, '-') + "] " +
                      std::to_string(percent) + "%";
    std::string title = caption;
    // Keep the line shorter than the terminal, or the carriage return would
    // no longer reach its start.
    if (int columns = TerminalColumns(fd); columns > 0) {
        size_t room = static_cast<size_t>(std::max(columns - 1, 0));
        // A bar that cannot fit goes entirely, so `room - bar.size()` below never underflows.
        if (bar.size() >= room) bar.clear();
        if (title.size() + bar.size() > room) title.resize(room - bar.size());
    }
    Put("\r" + title + bar + "\033[K");
    onLine = true;
}

void TerminalProgressSink::Put(const std::string& text) {
    // Progress is a courtesy; a broken terminal does not stop the work.
    WriteTerminal(fd, text);
}

void TerminalMessageSink::Show(const std::string& text) {
    progress.BreakLine();
    lines.Show(text);
}

} // namespace orvandel::cli

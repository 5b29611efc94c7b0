// process --jobs N: several files processed at a time, each run on a thread
// of its own with its own message sink, and what each run gives written in
// input order, whole, whatever order the runs end in.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliMessages.h"
#include "cli/TerminalProgress.h"
#include "platform/Message.h"

namespace orvandel::cli {

// What one file's run gives the call, kept until it is the file's turn to be
// written: its summary (or JSON line) for stdout, its report line and its
// change log rows.
struct FileResult {
    std::string summary;
    std::string reportLine;
    std::string changeRows;
    bool complete = false;
    bool warned = false;  // the run gave a warning
};

// Stderr while a batch runs: every message as one whole line, the file's
// name before it, and on a terminal one bar of the files done out of the
// total below the lines. Any thread may call it.
class BatchTerminal {
public:
    // `bar`: draw the bar on `fd` (a terminal).
    BatchTerminal(int fd, bool bar, size_t total);
    ~BatchTerminal();
    BatchTerminal(const BatchTerminal&) = delete;
    BatchTerminal& operator=(const BatchTerminal&) = delete;

    // "prefix: text", or the text alone when the prefix is empty.
    void Message(const std::string& prefix, const std::string& text);
    // One more file done.
    void FileDone();
    // Runs `write` with the bar erased and draws it again afterwards, for
    // text that goes to the same terminal another way (stdout).
    void AboveBar(const std::function<void()>& write);

private:
    void DrawBar();

    std::recursive_mutex mutex;  // a message shown inside AboveBar takes it again
    std::optional<TerminalProgressSink> bar;
    size_t total;
    size_t done = 0;
    StderrMessageSink lines;
};

// The message sink of one run in a batch: its messages go to the batch's
// terminal with the file's name before them.
class BatchMessageSink : public MessageSink {
public:
    BatchMessageSink(BatchTerminal& terminal, std::string prefix)
        : terminal(terminal), prefix(std::move(prefix)) {}
    void Show(const std::string& text) override { terminal.Message(prefix, CliMessageText(text, prefix)); }

private:
    BatchTerminal& terminal;
    std::string prefix;
};

// Runs `run(file, worker)` for every file on `workers` threads (worker is
// 0 to workers - 1, and no two runs with the same worker overlap), each
// with a BatchMessageSink for its file installed, and hands every result to
// `write` on the calling thread, in the files' order, as soon as it and
// every result before it are there. The calling thread's messages go to the
// terminal unprefixed meanwhile. When stdout is the terminal the bar is on,
// `write` runs with the bar out of the way.
void RunBatch(const std::vector<std::string>& files, int workers, BatchTerminal& terminal, bool stdoutIsBarTerminal,
              const std::function<FileResult(size_t file, int worker)>& run,
              const std::function<void(FileResult&&)>& write);

} // namespace orvandel::cli

// What process --report and --changes write: a JSON line per input file
// telling what was run on it, with which settings, what each step found and
// wrote, with the digests of the input and of every file written; and the
// change log, a CSV row per change.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "chain/ProcessingChain.h"
#include "cli/CliArguments.h"
#include "platform/BlockWriter.h"
#include "platform/Message.h"
#include "platform/OutputFile.h"

namespace orvandel::cli {

// A file that gets text while the call runs and appears under its name only
// when the call ends (see OutputFile); created, and so checked, before any
// correction runs.
class ProvenanceFile {
public:
    // 0, or the OS error code (EISDIR for a folder under the name).
    int Create(const std::string& path);
    // Appends text; a failed write is reported once and Commit fails.
    void Append(const std::string& text);
    // Renames the file into place. 0, or -1 after one message.
    int Commit();

private:
    OutputFile file;
    std::unique_ptr<BlockWriter> blocks;
    std::string path;
};

// Keeps a copy of every message shown while it is installed, and shows each
// as the sink before it would.
class CapturingMessageSink : public MessageSink {
public:
    CapturingMessageSink() : previous(SetMessageSink(this)) {}
    ~CapturingMessageSink() override { SetMessageSink(previous); }
    CapturingMessageSink(const CapturingMessageSink&) = delete;
    CapturingMessageSink& operator=(const CapturingMessageSink&) = delete;
    void Show(const std::string& text) override;
    std::vector<std::string> messages;

private:
    MessageSink* previous;
};

// One file's run, as its report line tells it.
struct FileRun {
    std::string fileName;
    std::chrono::system_clock::time_point started;
    double seconds = 0.0;
    const ChainOutcome* outcome = nullptr;
    const ChainResults* results = nullptr;
    std::vector<std::string> messages;
};

// The name a step has in reports and change logs.
const char* StepKey(ChainStep step);

// Keys in the order a reader meets them: tool, version, arguments, started,
// seconds, settings, input, steps, complete (then failedStep and messages).
nlohmann::ordered_json ReportLine(const CliArguments& arguments, const FileRun& run);

// The change log rows of a run: every change of each step that decided, in
// the order made.
std::string ChangeLogRows(const std::string& fileName, const ChainOutcome& outcome, const ProcessingChain& chain);

} // namespace orvandel::cli

// Writes arbitrary bytes as a recording, as they are and behind a header
// block, under every extension, and runs each correction alone and the
// whole chain in each write mode on it through the engine, in a temporary
// folder. What must always hold:
//
// - no crash and no sanitizer report;
// - the input is unchanged, and the folder holds the input and exactly the
//   files the run lists (no temporary file);
// - every video file written has the input's header block (when it has
//   one) and one record per entry: the input's records less the duplicates
//   removed, each an input record but for its timestamp, and for the steps
//   that drop none the input's records exactly;
// - every event file has one 184-byte record per change;
// - a run that ends early says why;
// - the sizes, record counts and digests a run gives for its input and for
//   each file written are those of the files;
// - the final-only and dry runs decide as the full run does: the same
//   results and the same end, the files the final-only run writes equal to
//   the full run's of the same names, and a dry run writes nothing and
//   names what the full run writes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCases.h"
#include "chain/ProcessingChain.h"
#include "support/ChainSupport.h"
#include "datafile/Formats.h"
#include "platform/Message.h"
#include "platform/Sha256.h"

namespace {

using namespace orvandel;
namespace fs = std::filesystem;

class CountingSink : public MessageSink {
public:
    void Show(const std::string&) override { ++shown; }
    int shown = 0;
};

constexpr const char* Extensions[] = {"qvt", "dat", "qev", "qse", "qst", "qts", "qtt", "qcs"};

#define CHECK(condition)                                                                      \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);      \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    CHECK(in.good());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    CHECK(out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
    CHECK(out.flush());
}

// A clean folder holding only the input, under `name`.
std::string Prepare(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    fs::remove_all(folder, error);
    CHECK(fs::create_directories(folder));
    const std::string input = folder + "/" + name;
    WriteBytes(input, bytes);
    return input;
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    // Joined as the chain joins its names, whatever the system's separator.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(folder + "/" + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The input as the engine sees it, when it is a video tracker recording.
struct Input {
    std::vector<uint8_t> bytes;
    bool header = false;
    size_t records = 0;
    std::vector<std::string> bodies;  // each record but its timestamp, sorted

    explicit Input(std::vector<uint8_t> fileBytes) : bytes(std::move(fileBytes)) {
        header = bytes.size() >= static_cast<size_t>(MagicLength) &&
                 std::memcmp(bytes.data(), HeaderMagic, MagicLength) == 0;
        const size_t start = header ? HeaderSize : 0;
        records = bytes.size() >= start ? (bytes.size() - start) / VideoRecordSize : 0;
        bodies = Bodies(bytes, start, records);
    }

    static std::vector<std::string> Bodies(const std::vector<uint8_t>& file, size_t start, size_t count) {
        std::vector<std::string> list;
        for (size_t k = 0; k < count; ++k) {
            const auto* record = reinterpret_cast<const char*>(file.data() + start + k * VideoRecordSize);
            std::string body(record, VideoRecordSize);
            std::memset(body.data() + RecordTimestampOffset, 0, 8);
            list.push_back(std::move(body));
        }
        std::sort(list.begin(), list.end());
        return list;
    }
};

// A video file a step wrote: the input's header block, then `entries`
// records, each an input record but for its timestamp (all of them, when
// the step drops none).
void CheckVideo(const Input& input, const std::string& path, size_t entries, bool dropsNone) {
    const std::vector<uint8_t> out = ReadBytes(path);
    const size_t start = input.header ? HeaderSize : 0;
    CHECK(out.size() == start + entries * VideoRecordSize);
    if (input.header) CHECK(std::equal(out.begin(), out.begin() + HeaderSize, input.bytes.begin()));
    const std::vector<std::string> bodies = Input::Bodies(out, start, entries);
    if (dropsNone) {
        CHECK(bodies == input.bodies);
    } else {
        CHECK(std::includes(input.bodies.begin(), input.bodies.end(), bodies.begin(), bodies.end()));
    }
}

void CheckEvents(const std::string& path, int64_t changes) {
    CHECK(changes >= 0);
    CHECK(fs::file_size(path) == static_cast<uintmax_t>(changes) * EventRecordSize);
}

// Every file a run wrote, by its suffix.
void CheckOutputs(const Input& input, const RunResult& outcome) {
    const int32_t duplicatesFound = test::CountOf(outcome, StepKind::Duplicates);  // -1: not decided
    const size_t kept = input.records - static_cast<size_t>(std::max(duplicatesFound, 0));
    for (const std::string& output : outcome.outputs) {
        if (EndsWith(output, "_DupEV.qev")) {
            CheckEvents(output, duplicatesFound);
        } else if (EndsWith(output, "_OrdCorEvOg.qev") || EndsWith(output, "_OrdCorEvMod.qev")) {
            CheckEvents(output, test::CountOf(outcome, StepKind::Order));
        } else if (EndsWith(output, "_DupRem.qvt")) {
            CHECK(duplicatesFound >= 0 && static_cast<size_t>(duplicatesFound) <= input.records);
            CheckVideo(input, output, kept, duplicatesFound == 0);
        } else {
            CHECK(EndsWith(output, ".qvt"));
            // Duplicate removal, when it ran, dropped the only records dropped.
            CheckVideo(input, output, kept, duplicatesFound <= 0 || !outcome.Completed(StepKind::Duplicates));
        }
    }
}

struct Run {
    RunResult outcome;
    int messages = 0;
};

Run RunChain(ProcessingChain& chain, const ChainSettings& settings) {
    CountingSink sink;
    ScopedMessageSink scoped(sink);
    Run run;
    run.outcome = chain.Run(settings);
    run.messages = sink.shown;
    return run;
}

// One run in a folder of its own: the folder holds the input and what the
// run lists, the input is unchanged, and a run that ended early said why.
Run RunIn(ProcessingChain& chain, ChainSettings settings, const std::string& folder, const std::string& name,
          const Input& input) {
    settings.inputFileName = Prepare(folder, name, input.bytes);
    Run run = RunChain(chain, settings);
    std::vector<std::string> expected = run.outcome.outputs;
    expected.push_back(settings.inputFileName);
    std::sort(expected.begin(), expected.end());
    CHECK(Listing(folder) == expected);
    CHECK(std::adjacent_find(expected.begin(), expected.end()) == expected.end());
    CHECK(ReadBytes(settings.inputFileName) == input.bytes);
    if (!run.outcome.Complete()) CHECK(run.messages > 0);
    if (settings.writeMode == WriteMode::DryRun) CHECK(run.outcome.outputs.empty());
    if (settings.writeMode != WriteMode::DryRun) CHECK(run.outcome.wouldWrite.empty());
    return run;
}

std::string DigestOf(const std::vector<uint8_t>& bytes) {
    Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.Finish();
}

// What the run says of its input and of the files it wrote.
void CheckFacts(const Input& input, const RunResult& outcome) {
    if (outcome.input.opened) {
        CHECK(outcome.input.size == input.bytes.size());
        CHECK(outcome.input.hasHeader == input.header);
        CHECK(static_cast<size_t>(outcome.input.records) == input.records);
        CHECK(outcome.input.sha256 == DigestOf(input.bytes));
    }
    for (const StepResult& step : outcome.steps) {
        for (const WrittenFile& file : step.files) {
            const std::vector<uint8_t> bytes = ReadBytes(file.name);
            CHECK(file.size == bytes.size());
            CHECK(file.sha256 == DigestOf(bytes));
        }
    }
}

bool SameResults(const Run& a, const Run& b) {
    const RunResult& x = a.outcome;
    const RunResult& y = b.outcome;
    if (x.status != y.status || test::CompletedSteps(x) != test::CompletedSteps(y)) return false;
    if (!x.Complete() && x.failedStep != y.failedStep) return false;
    for (const StepResult& step : x.steps) {
        if (!step.completed) continue;
        const StepResult* other = y.Find(step.kind);
        if (!other || other->count != step.count) return false;
        const double p = step.framePeriod.value_or(0.0), q = other->framePeriod.value_or(0.0);
        if (std::memcmp(&p, &q, sizeof(double)) != 0) return false;
    }
    return true;
}

void Exercise(const std::vector<uint8_t>& bytes, const char* extension) {
    const Input input(bytes);
    const std::string name = std::string("in.") + extension;
    const std::string& scratch = fuzz::ScratchFolder();
    ProcessingChain chain;  // one for every run, as the command line keeps one

    // The whole chain, with parameters that vary with the input.
    ChainSettings all;
    all.steps = test::FourSteps();
    all.steps.fields->standard = bytes.size() % 2 == 0 ? FieldStandard::Ntsc : FieldStandard::Pal;
    all.steps.smoothing->grid = bytes.size() % 3 == 0 ? SmoothingGrid::Unbinned : SmoothingGrid::Binned;
    if (bytes.size() % 5 == 0) all.steps.smoothing->framePeriod = 33333.0;
    all.digests = true;
    all.steps.duplicates->maxTimeInterval = bytes.size() % 7 == 0 ? 1 : 10000;
    all.steps.duplicates->backtrackRecords = bytes.size() % 11 == 0 ? 1 : 120;
    // Every other input ends the chain with retiming in smoothing's place.
    if (bytes.size() % 2 == 1) {
        all.steps.smoothing.reset();
        all.steps.retiming = RetimingParameters{};
    }

    const Run every = RunIn(chain, all, scratch + "/every", name, input);
    CheckOutputs(input, every.outcome);
    CheckFacts(input, every.outcome);
    if (every.outcome.Complete()) {
        CHECK(every.outcome.outputs.size() == 7);
        CHECK(every.outcome.lastFileName == every.outcome.outputs.back());
    }

    const std::string kind = extension;
    if (kind != "qvt" && kind != "dat") {
        // Another kind's name: the file is refused before anything is decided.
        CHECK(every.outcome.status == ChainStatus::StepFailed);
        CHECK(every.outcome.failedStep == StepKind::Duplicates && every.outcome.outputs.empty());
        return;
    }

    ChainSettings finalOnly = all;
    finalOnly.writeMode = WriteMode::FinalOnly;
    const Run last = RunIn(chain, finalOnly, scratch + "/final", name, input);
    CHECK(SameResults(every, last));
    CheckOutputs(input, last.outcome);
    CheckFacts(input, last.outcome);
    // Whatever the final-only run wrote, the full run wrote the same bytes
    // under the same name (when it got that far).
    for (const std::string& output : last.outcome.outputs) {
        const std::string leaf = fs::path(output).filename().string();
        const std::string twin = scratch + "/every/" + leaf;
        CHECK(std::find(every.outcome.outputs.begin(), every.outcome.outputs.end(), twin) != every.outcome.outputs.end());
        CHECK(ReadBytes(output) == ReadBytes(twin));
    }
    if (every.outcome.Complete()) CHECK(last.outcome.outputs.size() == 4);

    ChainSettings dry = all;
    dry.writeMode = WriteMode::DryRun;
    const Run none = RunIn(chain, dry, scratch + "/dry", name, input);
    CHECK(SameResults(every, none));
    if (every.outcome.Complete()) {
        CHECK(none.outcome.wouldWrite.size() == every.outcome.outputs.size());
        for (size_t k = 0; k < none.outcome.wouldWrite.size(); ++k)
            CHECK(fs::path(none.outcome.wouldWrite[k]).filename() == fs::path(every.outcome.outputs[k]).filename());
    }

    // Each correction alone.
    for (int step = 0; step < 6; ++step) {
        ChainSettings one;
        if (step == 0) one.steps.duplicates = DuplicatesParameters{};
        if (step == 1) one.steps.fields = FieldsParameters{};
        if (step == 2) one.steps.order = OrderParameters{};
        if (step == 3 || step == 4)
            one.steps.smoothing = SmoothingParameters{step == 4 ? SmoothingGrid::Unbinned : SmoothingGrid::Binned, {}};
        if (step == 5) one.steps.retiming = RetimingParameters{};
        const Run alone = RunIn(chain, one, scratch + "/one", name, input);
        CheckOutputs(input, alone.outcome);
        if (alone.outcome.Complete()) CHECK(test::CompletedSteps(alone.outcome).size() == 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> raw(data, data + size);
    // The bytes as a whole file, then as the records behind a header block.
    std::vector<uint8_t> withHeader(HeaderSize, 0);
    const std::string text = std::string(HeaderMagic) + "\r\n File\r\n-Keyword  Value\r\n";
    std::memcpy(withHeader.data(), text.data(), text.size());
    withHeader.insert(withHeader.end(), raw.begin(), raw.end());
    for (const char* extension : Extensions) {
        Exercise(raw, extension);
        Exercise(withHeader, extension);
    }
    return 0;
}

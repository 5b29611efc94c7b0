/*
 * Parses orvandel-cli's command line with CLI11 into CliArguments. Option values are bound as text
 * and converted only after parsing, by strict converters that throw UsageError. Every usage
 * problem, including CLI11's own parse errors, becomes one line on the error stream and ExitUsage.
 * The step tuning options are declared on process and on info through two TuningOptions, and both
 * write into the same ProcessArguments. Once CLI11 has parsed, the subcommand that was parsed
 * decides which values are converted and which combinations are refused. On success the whole argv
 * is kept.
 */
#include "cli/CliArguments.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>

#include "version/Version.h"

namespace orvandel::cli {

namespace {

constexpr char ProgramName[] = "orvandel-cli";

// A usage error: its reason, for the one line on stderr.
struct UsageError {
    // Thrown by the converters and checks below, and caught once at the end of ParseArguments.
    std::string reason;
};

// Optional sign and decimal digits, nothing else, within [min, max].
std::optional<int64_t> ParseInteger(const std::string& text, int64_t min, int64_t max) {
    // A sign is skipped but must be followed by digits: "+12" gives 12, while "+" and "" are
    // refused because start reaches the text's size.
    size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    // Digits only, so spaces, decimal points and exponents are refused here, although strtoll
    // would accept leading spaces or stop early.
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // errno is cleared so that ERANGE can only come from this call; a 25-digit text overflows long
    // long and is refused rather than clamped.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // The bounds are the caller's: for an int32_t range, "2147483648" fits long long but fails
    // value > max.
    if (errno == ERANGE || value < min || value > max) return std::nullopt;
    return value;
}

// No sign is accepted, because strtoull would take "-1" and wrap it to the largest unsigned value.
std::optional<uint64_t> ParseUnsigned(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // Twenty digits above 18446744073709551615 set ERANGE and are refused.
    if (errno == ERANGE) return std::nullopt;
    return value;
}

// A number as the C library reads a double: the whole text must be used, and
// "nan", "inf" and hexadecimal forms are numbers.
std::optional<double> ParseNumber(const std::string& text) {
    // An empty text would leave end at its start, which equals its end, and pass as 0, so it is
    // refused first.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    // Trailing characters, as in "12us", leave end short of the text's end and refuse it. strtod
    // skips leading spaces, so " 12" is accepted; "1e999" overflows to infinity and is left for
    // the caller to judge.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// An integer from 1 to 2147483647: a count or an interval a step can use.
int32_t PositiveInt32Value(const std::string& option, const std::string& text) {
    // The upper bound keeps the value within int32_t, so the cast below loses nothing; "0", "-5"
    // and "1.5" are refused.
    auto value = ParseInteger(text, 1, std::numeric_limits<int32_t>::max());
    if (!value) throw UsageError{option + ": '" + text + "' is not an integer from 1 to 2147483647"};
    return static_cast<int32_t>(*value);
}

int32_t Int32Value(const std::string& option, const std::string& text) {
    // Negative values pass here; the sample options read with it are checked together later by
    // CheckSampleOptions.
    auto value = ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!value) throw UsageError{option + ": '" + text + "' is not an integer from -2147483648 to 2147483647"};
    return static_cast<int32_t>(*value);
}

int64_t Int64Value(const std::string& option, const std::string& text) {
    auto value = ParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    if (!value) throw UsageError{option + ": '" + text + "' is not an integer"};
    return *value;
}

double NumberValue(const std::string& option, const std::string& text) {
    auto value = ParseNumber(text);
    if (!value) throw UsageError{option + ": '" + text + "' is not a number"};
    return *value;
}

// A side of a plot in pixels, from `min` to MaximumPlotSide.
int32_t SideValue(const std::string& option, const std::string& text, int32_t min) {
    // For --width with min MinimumPlotWidth, a value below that or above MaximumPlotSide is
    // refused with a message naming both bounds.
    auto value = ParseInteger(text, min, MaximumPlotSide);
    if (!value)
        throw UsageError{option + ": '" + text + "' is not an integer from " + std::to_string(min) + " to " +
                         std::to_string(MaximumPlotSide)};
    return static_cast<int32_t>(*value);
}

// The option's value text, when it was given.
bool Given(const CLI::Option* option) { return option->count() > 0; }

// CLI11's messages may span lines; turning each line break into a space and dropping trailing
// spaces keeps the usage report on one line, so "a\nb\n" becomes "a b".
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The options that tune the steps, shared by process and info --check; their
// values are kept as text and checked once parsing is done.
struct TuningOptions {
    // Raw texts bound before parsing; each means something only when its option's count is above
    // zero.
    std::string maxInterval, backtrack, frameRate, framePeriod;
    // Pointers to options owned by the App, kept so that Given can ask after parsing whether each
    // was used.
    CLI::Option* maxIntervalOption = nullptr;
    CLI::Option* backtrackOption = nullptr;
    CLI::Option* frameRateOption = nullptr;
    CLI::Option* noBinningOption = nullptr;
    CLI::Option* framePeriodOption = nullptr;

    // Declares the five tuning options on `app`. --no-binning is a flag written straight into
    // p.run; the others fill the texts above and are converted by Apply.
    void AddTo(CLI::App* app, ProcessArguments& p) {
        maxIntervalOption = app->add_option("--max-interval", maxInterval,
                                            "maximum time interval for detection (default 10000)");
        maxIntervalOption->type_name("US");
        backtrackOption = app->add_option("--backtrack", backtrack,
                                          "number of records to backtrack during search (default 120)");
        backtrackOption->type_name("N");
        frameRateOption = app->add_option("--frame-rate", frameRate, "16675 or 20000 (default ntsc)");
        frameRateOption->type_name("ntsc|pal");
        noBinningOption = app->add_flag("--no-binning", p.run.noBinning, "with --smooth: smooth without binning instead");
        framePeriodOption = app->add_option("--frame-period", framePeriod,
                                            "with --smooth: use this frame period (a number) instead of calculating "
                                            "it; with --retime: start the fit from it");
        framePeriodOption->type_name("US");
    }
    // Lets info refuse tuning options given without --check.
    bool AnyGiven() const {
        return Given(maxIntervalOption) || Given(backtrackOption) || Given(frameRateOption) ||
               Given(noBinningOption) || Given(framePeriodOption);
    }
    // Converts only options that were given, so the defaults already in p.run stay for the rest;
    // the first bad value throws.
    void Apply(ProcessArguments& p) const {
        if (Given(maxIntervalOption)) p.run.maxInterval = PositiveInt32Value("--max-interval", maxInterval);
        if (Given(backtrackOption)) p.run.backtrack = PositiveInt32Value("--backtrack", backtrack);
        // --frame-rate takes a name, not a number: "ntsc" clears pal, "pal" sets it, anything else
        // is refused.
        if (Given(frameRateOption)) {
            if (frameRate != "ntsc" && frameRate != "pal")
                throw UsageError{"--frame-rate: '" + frameRate + "' is neither ntsc nor pal"};
            p.run.pal = frameRate == "pal";
        }
        if (Given(framePeriodOption)) {
            const double value = NumberValue("--frame-period", framePeriod);
            // ParseNumber accepts "nan", "inf", "0" and "-3", so NaN, infinities and periods at or
            // below zero are refused here.
            if (!std::isfinite(value) || value <= 0.0)
                throw UsageError{"--frame-period: '" + framePeriod + "' is not a finite number above 0"};
            p.run.framePeriod = value;
        }
    }
    // For process: an option that tunes a step that was not chosen.
    void CheckStepsChosen(const RunChoices& run) const {
        // Each tuning option needs the step it tunes: --backtrack without --remove-duplicates
        // throws, for example.
        const auto needs = [](const CLI::Option* option, bool chosen, const char* name, const char* step) {
            if (Given(option) && !chosen)
                throw UsageError{std::string("process: ") + name + " goes with " + step + ", which was not given"};
        };
        needs(maxIntervalOption, run.removeDuplicates, "--max-interval", "--remove-duplicates");
        needs(backtrackOption, run.removeDuplicates, "--backtrack", "--remove-duplicates");
        needs(frameRateOption, run.fields, "--frame-rate", "--fields");
        needs(noBinningOption, run.smooth, "--no-binning", "--smooth");
        // --frame-period tunes both smoothing and retiming, so either step allows it.
        needs(framePeriodOption, run.smooth || run.retime, "--frame-period", "--smooth or --retime");
        // Retiming takes smoothing's place, so --smooth or --no-binning with --retime is refused;
        // the message names --smooth when both are given.
        if (run.retime && (run.smooth || run.noBinning))
            throw UsageError{std::string("process: --retime takes smoothing's place; it does not go with ") +
                             (run.smooth ? "--smooth" : "--no-binning")};
        // Retiming starts from a frame period shorter than the gaps that split its runs.
        if (run.retime && run.framePeriod && (*run.framePeriod < 1.0 || *run.framePeriod >= 500000.0))
            throw UsageError{"--frame-period: '" + framePeriod + "' is not from 1 to below 500000 for --retime"};
    }
};

// Writes, for example, "orvandel-cli: --jobs: 'x' is not an integer from 0 to 2147483647 (see
// orvandel-cli --help)", and returns ExitUsage for the caller to exit with.
int ReportUsage(std::ostream& err, const std::string& reason) {
    err << ProgramName << ": " << OneLine(reason) << " (see " << ProgramName << " --help)\n";
    return ExitUsage;
}

} // namespace

// Returns false with an exit status when the program should stop at once (after --help, --version
// or a usage error), or true with ExitSuccess when `arguments` is ready for the chosen command.
ParseResult ParseArguments(int argc, const char* const* argv, CliArguments& arguments, std::ostream& out,
                           std::ostream& err) {
    CLI::App app{"Corrects video tracker recordings: the same corrections as the Orvandel window, "
                 "for many files at a time and for scripts.",
                 ProgramName};
    app.set_version_flag("--version", std::string(ProgramName) + " " + ProgramVersion(),
                         "Print the version and exit");
    // Exactly one subcommand; giving none surfaces as a RequiredError, which is told apart from a
    // missing FILE below.
    app.require_subcommand(1);
    // Options start with '-' on every system: on Windows too, "/data/x.qvt"
    // is a name, not an option. Subcommands take this from the app.
    app.allow_windows_style_options(false);
    app.footer("Each command's --help gives its options and exit statuses; 2 is always a usage error.\n");

    // process
    CLI::App* process = app.add_subcommand("process", "Run the chosen corrections on each FILE, in the fixed order "
                                                      "duplicates, fields, order, smoothing (or retiming)");
    process->footer("Exit status: 0 when every FILE was handled completely, 1 when any FILE's run ended early, "
                    "a file could not be read or written, or (with --strict) a warning was given, "
                    "2 for a usage error.\n");
    ProcessArguments& p = arguments.process;
    process->add_flag("--remove-duplicates", p.run.removeDuplicates, "run duplicate record removal");
    process->add_flag("--fields", p.run.fields, "run process fields correction");
    process->add_flag("--order", p.run.order, "run record order correction");
    process->add_flag("--smooth", p.run.smooth, "run record smoothing (with binning)");
    process->add_flag("--retime", p.run.retime,
                      "run retiming instead of smoothing: every record on the recording's own frame clock");
    // process and info each get their own TuningOptions, since each option belongs to its
    // subcommand, but both fill the one ProcessArguments.
    TuningOptions processTuning;
    processTuning.AddTo(process, p);
    process->add_flag("--final-only", p.run.finalOnly,
                      "write only the last step's video file and every step's event files");
    process->add_flag("-n,--dry-run", p.run.dryRun, "write nothing: show what each step would find and write");
    process->add_option("-o,--output-dir", p.run.outputDir,
                        "write every output into DIR (made when missing) instead of beside its input")
        ->type_name("DIR");
    process->add_option("--report", p.reportFile,
                        "write a report of each file's run to REPORT_FILE, one JSON line per file (-: stdout)")
        ->type_name("REPORT_FILE");
    process->add_option("--changes", p.changesFile,
                        "write every change the steps make to CSV_FILE, one row each (-: stdout)")
        ->type_name("CSV_FILE");
    process->add_flag("--sync", p.sync, "flush each output to stable storage before it takes its name");
    process->add_flag("--json", arguments.json, "one JSON object per input file, one line each, on stdout");
    process->add_flag("-q,--quiet", p.quiet, "no progress display");
    process->add_flag("--strict", p.strict, "exit with status 1 when any warning was given (files are written as without it)");
    // Kept as text and converted below with a lower bound of 0, which PositiveInt32Value would
    // refuse.
    std::string jobs;
    CLI::Option* jobsOption =
        process->add_option("-j,--jobs", jobs, "process N files at a time (default 1; 0: one per processor)")->type_name("N");
    std::vector<std::string> processFiles;
    process->add_option("FILE", processFiles, "video tracker files to correct")->required();

    // info
    CLI::App* info = app.add_subcommand("info", "Show each FILE's kind, header block, record count, "
                                                "first and last timestamps and interval statistics");
    // info binds its own --json flag and copies it into arguments.json only when info was parsed,
    // since process binds arguments.json directly.
    bool infoJson = false;
    info->footer("Exit status: 0 when every FILE was shown (with --check: when every FILE is clean), 1 when any "
                 "FILE could not be read (with --check: when any needs a correction), 2 for a usage error (with "
                 "--check: also for a FILE that cannot be read).\n");
    info->add_flag("--json", infoJson, "one JSON object per file, one line each, on stdout");
    info->add_flag("--check", arguments.check,
                   "run every correction as a dry run and show what each would find, the gaps and a verdict");
    TuningOptions infoTuning;
    infoTuning.AddTo(info, p);
    std::vector<std::string> infoFiles;
    info->add_option("FILE", infoFiles, "record files to inspect")->required();

    // verify
    CLI::App* verify = app.add_subcommand("verify", "Check that the files named in run reports are unchanged");
    verify->footer("Exit status: 0 when every file is OK, 1 when any is CHANGED, MISSING or UNVERIFIED, 2 for a "
                   "usage error or a REPORT that is not a run report.\n");
    std::vector<std::string> reports;
    verify->add_option("REPORT", reports, "run reports written by process --report")->required();

    // sample
    CLI::App* sample = app.add_subcommand("sample", "Write a synthetic video tracker recording with faults "
                                                    "for every correction to find");
    sample->footer("Exit status: 0 when OUT_FILE was written, 1 when it or another file could not be written, "
                   "2 for a usage error.\n");
    SampleOptions& s = arguments.sample;
    // Every sample value is text, converted only when given, so SampleOptions keeps its defaults
    // for the rest.
    std::string records, seed, samplePeriod, duplicates, swappedFields, outOfOrder, jitter;
    std::string dropped, bursts, driftPpm, pauses;
    CLI::Option* recordsOption =
        sample->add_option("--records", records, "number of records (default 10000)")->type_name("N");
    CLI::Option* seedOption = sample->add_option("--seed", seed, "random seed (default 1)")->type_name("S");
    CLI::Option* samplePeriodOption =
        sample->add_option("--frame-period", samplePeriod, "microseconds between frames (default 33333)")
            ->type_name("US");
    CLI::Option* duplicatesOption =
        sample->add_option("--duplicates", duplicates, "fraction of frames followed by a duplicate (default 0.01)")
            ->type_name("F");
    CLI::Option* swappedFieldsOption =
        sample
            ->add_option("--swapped-fields", swappedFields,
                         "fraction of frames whose field record (16675 us later) arrives 2 to 100 records "
                         "late (default 0.005)")
            ->type_name("F");
    CLI::Option* outOfOrderOption =
        sample
            ->add_option("--out-of-order", outOfOrder,
                         "fraction of frames written after the frame that follows them (default 0.005)")
            ->type_name("F");
    CLI::Option* jitterOption =
        sample->add_option("--jitter", jitter, "largest timing error of a frame (default 250)")->type_name("US");
    CLI::Option* droppedOption =
        sample->add_option("--dropped", dropped, "fraction of frames the clock drops, one at a time (default 0)")
            ->type_name("F");
    CLI::Option* burstsOption =
        sample
            ->add_option("--bursts", bursts,
                         "fraction of frames that start a burst of 2 to 30 dropped frames (default 0)")
            ->type_name("F");
    CLI::Option* driftOption =
        sample
            ->add_option("--drift-ppm", driftPpm,
                         "the clock's rate wanders slowly within this many ppm either way, 0 to 1000 (default 0)")
            ->type_name("X");
    CLI::Option* pausesOption =
        sample->add_option("--pauses", pauses, "number of pauses of 0.6 to 5 s, spread over the file (default 0)")
            ->type_name("N");
    // Turned into withHeader after parsing, which is set on every sample run.
    bool noHeader = false;
    sample->add_flag("--no-header", noHeader, "write no header block");
    sample->add_option("--faults", arguments.faultsFile,
                       "also write the faults written, one CSV row each, as process --changes lists them")
        ->type_name("CSV_FILE");
    sample->add_option("--truth", arguments.truthFile,
                       "also write each record's true time (its frame's on the clock, without the jitter), "
                       "one CSV row each")
        ->type_name("CSV");
    std::string outFile;
    sample->add_option("OUT_FILE", outFile, "the file to write")->required();

    // plot
    CLI::App* plot = app.add_subcommand("plot", "Draw the intervals between the records of the FILEs in one "
                                                "figure, as a PNG, SVG or PDF file");
    plot->footer("Exit status: 0 when the picture was written, 1 when a FILE could not be read or the picture "
                 "could not be written, 2 for a usage error or when this build cannot draw.\n");
    // Width and height stay text until the plot branch converts them with their own minimums.
    std::string plotOutput, plotWidth, plotHeight;
    plot->add_option("-o,--output", plotOutput, "the picture to write: a .png, .svg or .pdf file")
        ->required()
        ->type_name("OUT");
    CLI::Option* plotWidthOption =
        plot->add_option("--width", plotWidth, "width in pixels (default 1200)")->type_name("PX");
    CLI::Option* plotHeightOption =
        plot->add_option("--height", plotHeight, "height in pixels (default 800)")->type_name("PX");
    plot->add_flag("--shift", arguments.plot.shift,
                   "draw how far each record's timestamp moved instead: the first FILE is a step's INPUT, the "
                   "others OUTPUT files it wrote with the same records");
    std::vector<std::string> plotFiles;
    plot->add_option("FILE", plotFiles, "record files to draw, typically an input and its corrected file")
        ->required();

    // Every UsageError below, from the command-name check to each converter, ends in the one catch
    // at the end and becomes a single line on err.
    try {
        // CLI11 reports an unknown command only as a missing one; name it.
        if (argc > 1 && argv[1][0] != '-') {
            std::string command = argv[1];
            if (command != "process" && command != "info" && command != "sample" && command != "verify" &&
                command != "plot")
                throw UsageError{"unknown command '" + command + "'"};
        }
        try {
            // CLI11 signals --help and --version by throwing CLI::Success; app.exit writes their
            // text and returns 0 for them.
            app.parse(argc, argv);
        } catch (const CLI::Success& success) {
            // --help or --version: CLI11 writes the text.
            return {false, app.exit(success, out, err) == 0 ? ExitSuccess : ExitUsage};
        } catch (const CLI::ParseError& error) {
            // A RequiredError with no subcommand parsed means no command was given, as opposed to
            // a command that lacks its FILE; any other parse error passes CLI11's own text
            // through.
            if (error.get_name() == "RequiredError" && !process->parsed() && !info->parsed() &&
                !sample->parsed() && !verify->parsed() && !plot->parsed())
                throw UsageError{"a command is required: process, info, sample, verify or plot"};
            throw UsageError{error.what()};
        }

        // Only the parsed subcommand's texts are converted and checked; the others' stay unread.
        if (process->parsed()) {
            arguments.command = Command::Process;
            arguments.files = processFiles;
            // Applied before the combination checks, because CheckStepsChosen reads
            // p.run.framePeriod as Apply set it.
            processTuning.Apply(p);
            if (Given(jobsOption)) {
                // 0 is allowed here; the help text gives it as one job per processor.
                auto value = ParseInteger(jobs, 0, std::numeric_limits<int32_t>::max());
                if (!value) throw UsageError{"--jobs: '" + jobs + "' is not an integer from 0 to 2147483647"};
                p.jobs = static_cast<int32_t>(*value);
            }
            // A dry run writes nothing and final only writes a subset, so the two cannot be
            // combined.
            if (p.run.finalOnly && p.run.dryRun) throw UsageError{"process: --final-only and --dry-run exclude each other"};
            // Standard output can carry only one stream: --report -, --changes - and --json each
            // claim it, and any two of them are refused.
            if (p.reportFile == "-" && p.changesFile == "-")
                throw UsageError{"process: --report - and --changes - cannot share standard output"};
            // The message names report when --report is "-", and changes otherwise.
            if (arguments.json && (p.reportFile == "-" || p.changesFile == "-"))
                throw UsageError{std::string("process: --json and --") + (p.reportFile == "-" ? "report" : "changes") +
                                 " - cannot share standard output"};
            // "-" means standard output for the report options, but it cannot be a folder.
            if (p.run.outputDir == "-") throw UsageError{"process: --output-dir - is not a folder"};
            // A process run needs at least one step; with none it would do nothing.
            if (!p.run.removeDuplicates && !p.run.fields && !p.run.order && !p.run.smooth && !p.run.retime)
                throw UsageError{"process: no step chosen; give --remove-duplicates, --fields, --order, "
                                 "--smooth or --retime"};
            processTuning.CheckStepsChosen(p.run);
        } else if (info->parsed()) {
            arguments.command = Command::Info;
            arguments.json = infoJson;
            arguments.files = infoFiles;
            // Plain info runs no step, so tuning options without --check are refused before any is
            // converted.
            if (infoTuning.AnyGiven() && !arguments.check)
                throw UsageError{"info: the correction parameters go with --check"};
            // For info --check, the values land in the same p.run that RunCheck copies before
            // turning every step on.
            infoTuning.Apply(p);
        } else if (verify->parsed()) {
            arguments.command = Command::Verify;
            arguments.files = reports;
        } else if (plot->parsed()) {
            arguments.command = Command::Plot;
            arguments.files = plotFiles;
            PlotArguments& pl = arguments.plot;
            pl.output = plotOutput;
            // The picture's format comes from the ending of its name; "out.jpg" matches none and
            // is refused.
            const std::optional<ImageFormat> format = ImageFormatOf(plotOutput);
            if (!format) throw UsageError{"plot: '" + plotOutput + "' ends in none of .png, .svg and .pdf"};
            pl.format = *format;
            // A width left out keeps the default already in PlotArguments; one given must lie from
            // MinimumPlotWidth to MaximumPlotSide.
            if (Given(plotWidthOption)) pl.width = SideValue("--width", plotWidth, MinimumPlotWidth);
            if (Given(plotHeightOption)) pl.height = SideValue("--height", plotHeight, MinimumPlotHeight);
            // --shift compares an input with its outputs, so at least two files are needed.
            if (pl.shift && plotFiles.size() < 2)
                throw UsageError{"plot --shift: give INPUT and at least one OUTPUT"};
        } else {
            // The last branch is sample: a parse that got this far had one of the five subcommands
            // parsed, and the other four were tested above.
            arguments.command = Command::Sample;
            arguments.files = {outFile};
            if (Given(recordsOption)) s.records = Int32Value("--records", records);
            if (Given(seedOption)) {
                // Any value from 0 to the largest unsigned 64-bit value is a seed; a sign is
                // refused.
                auto value = ParseUnsigned(seed);
                if (!value) throw UsageError{"--seed: '" + seed + "' is not an integer from 0 to 18446744073709551615"};
                s.seed = *value;
            }
            if (Given(samplePeriodOption)) s.framePeriod = Int64Value("--frame-period", samplePeriod);
            if (Given(duplicatesOption)) s.duplicates = NumberValue("--duplicates", duplicates);
            if (Given(swappedFieldsOption)) s.swappedFields = NumberValue("--swapped-fields", swappedFields);
            if (Given(outOfOrderOption)) s.outOfOrder = NumberValue("--out-of-order", outOfOrder);
            if (Given(jitterOption)) s.jitter = Int64Value("--jitter", jitter);
            if (Given(droppedOption)) s.dropped = NumberValue("--dropped", dropped);
            if (Given(burstsOption)) s.bursts = NumberValue("--bursts", bursts);
            if (Given(driftOption)) s.driftPpm = NumberValue("--drift-ppm", driftPpm);
            if (Given(pausesOption)) s.pauses = Int32Value("--pauses", pauses);
            // The header is written unless --no-header was given.
            s.withHeader = !noHeader;
            // CheckSampleOptions judges the sample values together and returns an empty reason
            // when they fit; otherwise its reason becomes the usage error.
            if (std::string reason = CheckSampleOptions(s); !reason.empty()) throw UsageError{"sample: " + reason};
        }
    } catch (const UsageError& usage) {
        return {false, ReportUsage(err, usage.reason)};
    }
    // The whole command line is kept only for a run that goes on.
    arguments.commandLine.assign(argv, argv + argc);
    return {true, ExitSuccess};
}

// The text comes from the ORVANDEL_VERSION macro, and is the same text the --version flag prints.
const char* ProgramVersion() { return ORVANDEL_VERSION; }

} // namespace orvandel::cli

// Times the interval plot's thinning and drawing on the timestamps of a
// sample recording made in memory (no file is read), for one file (the
// input) and for two (the input and an evenly spaced version of it, as
// smoothing writes), as PNG and as SVG at the default size. Prints the
// median time of each and the size of what it drew.
//
//   orvandel-plot-measure RECORDS REPEATS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "cli/SampleGenerator.h"
#include "datafile/Formats.h"
#include "plot/IntervalChart.h"

namespace {

using namespace orvandel;

std::vector<int64_t> SampleTimestamps(int32_t records) {
    cli::SampleOptions options;
    options.records = records;
    cli::SampleGenerator generator(options);
    std::vector<int64_t> timestamps;
    timestamps.reserve(static_cast<size_t>(records));
    constexpr int32_t Block = 4096;
    std::vector<uint8_t> block(static_cast<size_t>(Block) * VideoRecordSize);
    while (int32_t count = generator.Next(block.data(), Block))
        for (int32_t i = 0; i < count; ++i)
            timestamps.push_back(
                ReadTimestamp(block.data() + static_cast<size_t>(i) * VideoRecordSize, RecordTimestampOffset));
    return timestamps;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RECORDS REPEATS\n", argv[0]);
        return 2;
    }
    const auto records = static_cast<int32_t>(std::atol(argv[1]));
    const int repeats = std::max(std::atoi(argv[2]), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    const std::vector<int64_t> input = SampleTimestamps(records);
    std::vector<int64_t> even(input.size());
    for (size_t i = 0; i < even.size(); ++i) even[i] = input.front() + static_cast<int64_t>(i) * 33333;

    struct Run {
        const char* name;
        bool twoFiles;
        ImageFormat format;
    };
    const Run runs[] = {{"one file, PNG", false, ImageFormat::Png},
                        {"one file, SVG", false, ImageFormat::Svg},
                        {"two files, PNG", true, ImageFormat::Png},
                        {"two files, SVG", true, ImageFormat::Svg}};
    std::printf("| %-16s | %8s | %10s |\n", "figure", "time (s)", "size (kB)");
    std::printf("|------------------|----------|------------|\n");
    for (const Run& run : runs) {
        std::vector<double> seconds;
        qsizetype bytes = 0;
        for (int k = 0; k < repeats; ++k) {
            // The copies stand for the files read; copying is not timed.
            std::vector<PlotFile> files{{"in.qvt", input}};
            if (run.twoFiles) files.push_back({"in_Smoothed.qvt", even});
            const auto start = std::chrono::steady_clock::now();
            const IntervalFigure figure(std::move(files));
            bytes = figure.Encode(run.format, QSize(DefaultPlotWidth, DefaultPlotHeight)).size();
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("| %-16s | %8.3f | %10.1f |\n", run.name, Median(seconds), static_cast<double>(bytes) / 1000.0);
    }
    return 0;
}

// orvandel-cli plot, run as a program with no display: the picture of a file
// with known faults beside its corrected version, as PNG, SVG and PDF, the
// shift plot of the two, and the command's errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <regex>

#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include "cli/CliRunner.h"
#include "plot/IntervalChart.h"
#include "plot/ShiftChart.h"
#include "support/Fixture.h"

namespace orvandel::test {
namespace {

constexpr int64_t Period = 33333;

// 3000 frames a period apart (with a little jitter) and known faults: 7
// backward jumps, 3 repeated timestamps and 2 gaps of a second.
std::vector<int64_t> FaultyTimestamps() {
    std::vector<int64_t> timestamps;
    int64_t time = 1000000;
    for (int i = 0; i < 3000; ++i) {
        time += Period + (i * 37 % 101) - 50;
        if (i == 1000 || i == 2000) time += 1000000;
        timestamps.push_back(time);
    }
    for (int k = 0; k < 7; ++k) std::swap(timestamps[100 + 300 * k], timestamps[101 + 300 * k]);
    for (int k = 0; k < 3; ++k) timestamps[2500 + 100 * k + 1] = timestamps[2500 + 100 * k];
    return timestamps;
}

std::vector<int64_t> CorrectedTimestamps() {
    std::vector<int64_t> timestamps;
    for (int i = 0; i < 3000; ++i) timestamps.push_back(1000000 + i * Period);
    return timestamps;
}

// Pixels within `area` of the hue of `colour`, strongly coloured (lines
// drawn over others or smoothed at their edges keep their hue, grey grid
// lines and pale backgrounds have none).
int PixelsOfHue(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int difference = std::abs(pixel.hsvHue() - colour.hsvHue());
            if (pixel.hsvSaturation() >= 100 && std::min(difference, 360 - difference) <= 12) ++count;
        }
    return count;
}

class Plot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No display and no platform chosen: the program must pick one that
        // needs none.
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // The test's own drawing (the layout measures texts) needs none
        // either.
        static int argc = 3;
        static char name[] = "orvandel_plot_cli_tests", option[] = "-platform", platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        if (!QGuiApplication::instance()) application = std::make_unique<QGuiApplication>(argc, argv);
    }
    static void TearDownTestSuite() { application.reset(); }
    static inline std::unique_ptr<QGuiApplication> application;
    void SetUp() override {
        input = WriteVideoFile(dir.File("in.qvt"), FaultyTimestamps());
        corrected = WriteVideoFile(dir.File("in_Smoothed.qvt"), CorrectedTimestamps());
    }
    // The figure the program draws of the two files.
    static IntervalFigure Figure() {
        return IntervalFigure({{"in.qvt", FaultyTimestamps()}, {"in_Smoothed.qvt", CorrectedTimestamps()}});
    }
    TempDir dir;
    std::string input, corrected;
};

TEST_F(Plot, PngShowsEachFileInItsColour) {
    const std::string out = dir.File("intervals.png");
    CliRun run = RunCli({"plot", input, corrected, "-o", out, "--width", "900", "--height", "600"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "wrote " + out + "\n");

    QImage image(QString::fromStdString(out), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(900, 600));
    const FigureLayout layout = Figure().Layout(image.size());
    for (size_t file = 0; file < 2; ++file)
        EXPECT_GT(PixelsOfHue(image, layout.topPlot, IntervalFigure::FileColour(file)), 500) << "file " << file;

    // The default size.
    ASSERT_EQ(RunCli({"plot", input, "-o", out}).exitCode, 0);
    EXPECT_EQ(QImage(QString::fromStdString(out), "PNG").size(), QSize(1200, 800));
}

TEST_F(Plot, SvgHasAPathPerSeriesAndTheCounts) {
    const std::string out = dir.File("intervals.SVG");
    CliRun run = RunCli({"plot", input, corrected, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    QXmlStreamReader xml(QByteArray::fromStdString(ReadWholeFile(out)));
    std::vector<QString> strokes{QString()};  // of the enclosing groups
    std::map<QString, qsizetype> longestPath;  // points of the longest path per stroke colour
    std::vector<QString> texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString stroke = xml.attributes().value(QStringLiteral("stroke")).toString();
            strokes.push_back(stroke.isEmpty() ? strokes.back() : stroke);
            if (xml.name() == QStringLiteral("path")) {
                const qsizetype points = xml.attributes().value(QStringLiteral("d")).count(QLatin1Char('L'));
                longestPath[strokes.back()] = std::max(longestPath[strokes.back()], points);
            } else if (xml.name() == QStringLiteral("text")) {
                texts.push_back(xml.readElementText());
                strokes.pop_back();
            }
        } else if (xml.isEndElement()) {
            strokes.pop_back();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    // Each file's series is one path with a point in each pixel column of
    // the top panel that it reaches (the corrected file, without the gaps,
    // ends before the axis does), far more than the histogram's outline has.
    const int columns = Figure().Layout(QSize(1200, 800)).topPlot.width();
    for (size_t file = 0; file < 2; ++file) {
        const QString colour = IntervalFigure::FileColour(file).name();
        EXPECT_GE(longestPath[colour], columns * 9 / 10) << colour.toStdString();
    }

    // The strip's labels carry the counts.
    auto has = [&](const char* text) {
        return std::find(texts.begin(), texts.end(), QString::fromUtf8(text)) != texts.end();
    };
    EXPECT_TRUE(has("\u25b2 7 backward jumps    \u25cf 3 zero intervals"));
    EXPECT_TRUE(has("\u25b2 0 backward jumps    \u25cf 0 zero intervals"));
    EXPECT_TRUE(has("in.qvt: 3,000 records, 1 min 42.0 s"));
    EXPECT_TRUE(has("in_Smoothed.qvt: 3,000 records, 1 min 40.0 s"));
}

TEST_F(Plot, PdfIsOnePageOfTheSizeAskedFor) {
    const std::string out = dir.File("intervals.Pdf");
    CliRun run = RunCli({"plot", input, corrected, "-o", out, "--width", "800", "--height", "600"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + out + "\n");
    const std::string pdf = ReadWholeFile(out);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // One page of 800 x 600 pixels at 96 to the inch.
    const std::regex mediaBox(R"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])");
    std::smatch box;
    ASSERT_TRUE(std::regex_search(pdf, box, mediaBox));
    EXPECT_EQ(std::stod(box[1]), 600.0);
    EXPECT_EQ(std::stod(box[2]), 450.0);
    EXPECT_FALSE(std::regex_search(box.suffix().first, pdf.cend(), mediaBox));
}

// --shift: how far each record of the corrected file moved from the input.
TEST_F(Plot, ShiftDrawsEachOutputsChanges) {
    const std::string out = dir.File("shift.png");
    CliRun run = RunCli({"plot", "--shift", input, corrected, "-o", out, "--width", "800", "--height", "400"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "wrote " + out + "\n");
    QImage image(QString::fromStdString(out), "PNG");
    EXPECT_EQ(image.size(), QSize(800, 400));
    const ShiftFigure figure({"in.qvt", FaultyTimestamps()}, {{"in_Smoothed.qvt", CorrectedTimestamps()}});
    EXPECT_GT(PixelsOfHue(image, figure.Layout(image.size()).plot, figure::FileColour(0)), 500);
}

TEST_F(Plot, ShiftNeedsAnOutputRecordForEachInputRecord) {
    std::vector<int64_t> fewer = CorrectedTimestamps();
    fewer.pop_back();
    const std::string shorter = WriteVideoFile(dir.File("shorter.qvt"), fewer);
    const std::string out = dir.File("shift.png");
    CliRun run = RunCli({"plot", "--shift", input, corrected, shorter, "-o", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.ErrLines(), std::vector<std::string>{"orvandel-cli: plot --shift: " + shorter +
                                                       " has 2999 records, " + input +
                                                       " has 3000: an OUTPUT must have one record for each "
                                                       "record of INPUT"});
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(FileExists(out));
}

TEST_F(Plot, AFileThatCannotBeReadGivesInfosMessagesAndNoPicture) {
    const std::string missing = dir.File("missing.qvt");
    const std::string notes = dir.File("notes.txt");
    WriteFileBytes(notes, {'h', 'i'});
    const std::string out = dir.File("intervals.png");
    CliRun plot = RunCli({"plot", input, missing, notes, "-o", out});
    CliRun info = RunCli({"info", missing, notes});
    EXPECT_EQ(plot.exitCode, 1);
    EXPECT_EQ(plot.err, info.err);
    EXPECT_NE(plot.err.find(missing + ": Error opening file (No such file or directory)"), std::string::npos) << plot.err;
    EXPECT_EQ(plot.out, "");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.qvt", "in_Smoothed.qvt", "notes.txt"}));
}

// The picture may not replace one of the files it draws: the call is refused
// before anything is read or written.
TEST_F(Plot, APictureOverAFileItDrawsIsRefused) {
    const std::string out = dir.File("in.png");
    WriteFileBytes(out, ReadFileBytes(input));
    const std::vector<uint8_t> before = ReadFileBytes(out);
    CliRun run = RunCli({"plot", out, "-o", out});
    EXPECT_EQ(run.exitCode, 2);
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("it is the input " + out), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(out), before);
}

TEST_F(Plot, AnOutputThatCannotBeWrittenFails) {
    const std::string out = dir.File("no-such-folder/intervals.png");
    CliRun run = RunCli({"plot", input, "-o", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.ErrLines(),
              std::vector<std::string>{"orvandel-cli: " + out + ": cannot write the picture (create: No such file or directory)"});
}

TEST_F(Plot, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    };
    const Case cases[] = {
        {{"plot", "in.qvt", "-o", "intervals.jpg"}, "'intervals.jpg' ends in none of .png, .svg and .pdf"},
        {{"plot", "in.qvt", "-o", "png"}, "'png' ends in none of .png, .svg and .pdf"},
        {{"plot", "in.qvt", "-o", ".pdf"}, "'.pdf' ends in none of .png, .svg and .pdf"},
        {{"plot", "in.qvt"}, "--output is required"},
        {{"plot", "-o", "a.png"}, "FILE is required"},
        {{"plot", "--shift", "in.qvt", "-o", "a.png"}, "plot --shift: give INPUT and at least one OUTPUT"},
        {{"plot", "in.qvt", "-o", "a.png", "--width", "399"}, "--width: '399' is not an integer from 400 to 10000"},
        {{"plot", "in.qvt", "-o", "a.png", "--height", "12abc"}, "--height: '12abc' is not an integer from 300"},
    };
    for (const Case& c : cases) {
        CliRun run = RunCli(c.arguments, dir.Path());
        EXPECT_EQ(run.exitCode, 2) << c.reason;
        ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("(see orvandel-cli --help)"), std::string::npos) << run.err;
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.qvt", "in_Smoothed.qvt"}));
}

} // namespace
} // namespace orvandel::test

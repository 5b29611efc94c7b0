// The interval plot's figures without a window: which frame period the
// figure uses, its layout at any size and for many files, the declared size
// of its SVG and PDF files, the bands a long file draws, the time axis past
// an hour, and a part of the time axis.

#include <cmath>

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include "plot/FigureFrame.h"
#include "plot/IntervalChart.h"

using namespace orvandel;
using namespace orvandel::figure;

namespace {

constexpr int64_t Period = 33333;

// `count` frames a period apart with a little jitter, and one gap of a
// second at a third of them.
std::vector<int64_t> Frames(int count) {
    std::vector<int64_t> timestamps;
    int64_t time = 1000000;
    for (int i = 0; i < count; ++i) {
        time += Period + (i * 37 % 101) - 50;
        if (i == count / 3) time += 1000000;
        timestamps.push_back(time);
    }
    return timestamps;
}

IntervalFigure FigureOf(int files, const QString& namePattern, int records = 300) {
    std::vector<PlotFile> plotFiles;
    for (int i = 1; i <= files; ++i) plotFiles.push_back({namePattern.arg(i).toStdString(), Frames(records)});
    return IntervalFigure(std::move(plotFiles));
}

// The areas of a figure that hold something: the title lines, the legend's
// entries, and each panel with its axes' labels and titles.
std::vector<std::pair<QString, QRect>> Parts(const FigureLayout& layout) {
    std::vector<std::pair<QString, QRect>> parts;
    for (size_t i = 0; i < layout.frame.titleLines.size(); ++i)
        parts.emplace_back(QStringLiteral("title line %1").arg(i), layout.frame.titleLines[i]);
    for (size_t i = 0; i < layout.frame.legendEntries.size(); ++i)
        parts.emplace_back(QStringLiteral("legend entry %1").arg(i), layout.frame.legendEntries[i]);
    auto panel = [&](const QRect& plot, int below) {
        return QRect(QPoint(Margin, plot.top()), QPoint(plot.right() + RightMargin / 2, plot.bottom() + below));
    };
    parts.emplace_back(QStringLiteral("top panel"), panel(layout.topPlot, 0));
    parts.emplace_back(QStringLiteral("strip"), panel(layout.stripPlot, layout.axisBelow));
    parts.emplace_back(QStringLiteral("histogram"), panel(layout.histogramPlot, layout.axisBelow));
    return parts;
}

// "… and N more": N, or 0 for another text.
int MoreCount(const QString& text) {
    static const QRegularExpression more(QStringLiteral("^\u2026 and (\\d+) more$"));
    const QRegularExpressionMatch match = more.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QXmlStreamAttributes SvgRoot(const QByteArray& svg) {
    QXmlStreamReader xml(svg);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("svg"))
            return xml.attributes();
    return {};
}

std::vector<QString> SvgTexts(const QByteArray& svg) {
    std::vector<QString> texts;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("text"))
            texts.push_back(xml.readElementText().trimmed());
    return texts;
}

bool Contains(const std::vector<QString>& texts, const QString& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

class IntervalChartTest : public QObject {
    Q_OBJECT

private slots:
    // The period smoothing used when it is known; otherwise the one smoothing
    // would calculate from the last file.
    void FramePeriod() {
        std::vector<PlotFile> files = {{"in.qvt", {0, 100, 200, 300}}, {"out.qvt", {0, 200, 400, 1000000}}};
        QCOMPARE(IntervalFigure(files).FramePeriod(), 200.0);
        QCOMPARE(IntervalFigure(files, 180.5).FramePeriod(), 180.5);
        QCOMPARE(IntervalFigure(files, std::nan("")).FramePeriod(), 200.0);
        // Only gaps: there is no period, and the figure still draws.
        IntervalFigure gapsOnly({{"gaps.qvt", {0, 1000000, 3000000}}});
        QVERIFY(std::isnan(gapsOnly.FramePeriod()));
        QVERIFY(!gapsOnly.ToImage(QSize(DefaultPlotWidth, DefaultPlotHeight)).isNull());
    }

    // Nothing overlaps and everything lies in the figure, every text fits
    // its place, and every file is named in the title or the legend or
    // counted in an "… and N more".
    void Layout_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("titleMore");  // the title's last line when it cannot name every file
        const QString shortNames = QStringLiteral("in%1.qvt");
        const QString longNames = QStringLiteral("recording_of_session_%1_DupRem_PrcFields_OrdCor_Smoothed.qvt");
        QTest::newRow("400 x 300, two files") << QSize(400, 300) << 2 << longNames << QString();
        QTest::newRow("default size, two files") << QSize(1200, 800) << 2 << longNames << QString();
        QTest::newRow("default size, 20 files")
            << QSize(1200, 800) << 20 << longNames << QStringLiteral("\u2026 and 17 more");
        QTest::newRow("400 x 300, 20 files") << QSize(400, 300) << 20 << longNames
                                             << QStringLiteral("\u2026 and 19 more");
        QTest::newRow("700 x 500, 20 short names") << QSize(700, 500) << 20 << shortNames
                                                   << QStringLiteral("\u2026 and 18 more");
        QTest::newRow("wide and low, three files") << QSize(10000, 300) << 3 << longNames
                                                   << QStringLiteral("\u2026 and 2 more");
        QTest::newRow("below the minimum: laid out at it") << QSize(100, 50) << 2 << shortNames << QString();
    }
    void Layout() {
        QFETCH(QSize, size);
        QFETCH(int, files);
        QFETCH(QString, names);
        QFETCH(QString, titleMore);
        const IntervalFigure figure = FigureOf(files, names);
        const FigureLayout layout = figure.Layout(size);
        const QRect whole(QPoint(0, 0), size.expandedTo(QSize(MinimumPlotWidth, MinimumPlotHeight)));

        const std::vector<std::pair<QString, QRect>> parts = Parts(layout);
        for (size_t i = 0; i < parts.size(); ++i) {
            QVERIFY2(whole.contains(parts[i].second), qPrintable(parts[i].first));
            for (size_t j = i + 1; j < parts.size(); ++j)
                QVERIFY2(!parts[i].second.intersects(parts[j].second),
                         qPrintable(parts[i].first + QStringLiteral(" and ") + parts[j].first));
        }
        QVERIFY(layout.topPlot.height() >= 40);
        QVERIFY(layout.histogramPlot.height() >= 30);

        // The texts fit.
        const QFont titleFont = FigureFont(layout.frame.titleFontSize, true);
        for (size_t i = 0; i < layout.frame.titles.size(); ++i)
            QVERIFY(TextWidth(titleFont, layout.frame.titles[i].text) <= layout.frame.titleLines[i].width());
        for (size_t i = 0; i < layout.frame.entries.size(); ++i)
            QVERIFY(TextWidth(FigureFont(12), layout.frame.entries[i].text) <= layout.frame.legendEntries[i].width());
        for (const QRect& label : layout.stripLabels) QVERIFY(layout.stripPlot.contains(label));
        for (size_t i = 0; i < layout.outsideLabels.size(); ++i) {
            QVERIFY(layout.histogramPlot.contains(layout.outsideLabels[i]));
            QVERIFY(TextWidth(FigureFont(12), layout.outsideTexts[i]) <= layout.outsideLabels[i].width());
            if (i > 0) QVERIFY(!layout.outsideLabels[i].intersects(layout.outsideLabels[i - 1]));
        }

        // Every file is accounted for, once.
        const QString lastTitle = layout.frame.titles.back().text;
        QCOMPARE(MoreCount(lastTitle) > 0 ? lastTitle : QString(), titleMore);
        int accounted = static_cast<int>(layout.frame.titles.size()) - (MoreCount(lastTitle) > 0 ? 1 : 0);
        for (const LegendEntry& entry : layout.frame.entries)
            accounted += entry.mark == LegendMark::Band ? 1 : MoreCount(entry.text);
        QCOMPARE(accounted, files);
    }

    // The SVG declares the size asked for in pixels (CSS pixels, 96 to the
    // inch), and draws in a view box of that many units.
    void SvgDeclaresItsPixels_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(1200, 800);
        QTest::newRow("odd sizes") << QSize(1001, 333);
    }
    void SvgDeclaresItsPixels() {
        QFETCH(QSize, size);
        const QXmlStreamAttributes root = SvgRoot(FigureOf(2, QStringLiteral("in%1.qvt")).Encode(ImageFormat::Svg, size));
        QCOMPARE(root.value(QStringLiteral("width")).toString(), QStringLiteral("%1px").arg(size.width()));
        QCOMPARE(root.value(QStringLiteral("height")).toString(), QStringLiteral("%1px").arg(size.height()));
        QCOMPARE(root.value(QStringLiteral("viewBox")).toString(),
                 QStringLiteral("0 0 %1 %2").arg(size.width()).arg(size.height()));
    }

    // A PDF file has one page of the figure's size at 96 pixels to the inch:
    // 1200 x 800 pixels are 900 x 600 points.
    void PdfPageIsTheFiguresSize() {
        const QByteArray pdf = FigureOf(2, QStringLiteral("in%1.qvt")).Encode(ImageFormat::Pdf, QSize(1200, 800));
        QVERIFY(pdf.startsWith("%PDF-"));
        static const QRegularExpression mediaBox(QStringLiteral("/MediaBox \\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"));
        const QString text = QString::fromLatin1(pdf);
        QRegularExpressionMatchIterator boxes = mediaBox.globalMatch(text);
        QVERIFY(boxes.hasNext());
        const QRegularExpressionMatch box = boxes.next();
        QCOMPARE(box.captured(1).toDouble(), 900.0);
        QCOMPARE(box.captured(2).toDouble(), 600.0);
        QVERIFY(!boxes.hasNext());  // one page
    }

    // A million records draw a band per pixel column, a mark per column at
    // most, and keep a planted backward jump and gap.
    void MillionRecordsDrawBoundedBands() {
        std::vector<int64_t> timestamps = Frames(1000000);
        const int64_t jumpTime = timestamps[400000] = timestamps[399999] - 5000;
        const int64_t gapTime = timestamps[654321] += 2000000;
        for (size_t i = 654322; i < timestamps.size(); ++i) timestamps[i] += 2000000;
        const int64_t gap = timestamps[654321] - timestamps[654320];
        const IntervalFigure figure({{"long.qvt", std::move(timestamps)}});
        const QSize size(DefaultPlotWidth, DefaultPlotHeight);
        const auto columns = static_cast<size_t>(figure.Layout(size).topPlot.width());

        const IntervalFigure::Drawn drawn = figure.DrawnFiles(size).front();
        QVERIFY(drawn.bands.size() <= columns);
        QVERIFY(drawn.bands.size() > columns * 9 / 10);
        QVERIFY(drawn.negative.size() <= columns);
        QVERIFY(drawn.gaps.size() <= 2 * columns);
        QVERIFY(std::find(drawn.negative.begin(), drawn.negative.end(),
                          IntervalPoint{jumpTime, jumpTime - figure.File(0).timestamps[399999]}) != drawn.negative.end());
        QVERIFY(std::find(drawn.gaps.begin(), drawn.gaps.end(), IntervalPoint{gapTime, gap}) != drawn.gaps.end());
        // The first of the gaps of a second lies in the band of its column.
        QCOMPARE(figure.Summary(0).gaps, int64_t{2});

        // So the picture stays small.
        QVERIFY(figure.Encode(ImageFormat::Svg, size).size() < 400000);
    }

    // Past an hour the time axis counts h:mm:ss, with as many digits of the
    // second as its ticks need.
    void ClockTicks_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("nine hours: every hour")
            << 0.0 << 32400.0 << 1100
            << QStringList{"0:00:00", "1:00:00", "2:00:00", "3:00:00", "4:00:00",
                           "5:00:00", "6:00:00", "7:00:00", "8:00:00", "9:00:00"};
        QTest::newRow("ten seconds past an hour")
            << 3600.0 << 3610.0 << 550
            << QStringList{"1:00:00", "1:00:02", "1:00:04", "1:00:06", "1:00:08", "1:00:10"};
        QTest::newRow("a second: tenths") << 3600.0 << 3600.5 << 550
                                          << QStringList{"1:00:00.0", "1:00:00.1", "1:00:00.2", "1:00:00.3",
                                                         "1:00:00.4", "1:00:00.5"};
        QTest::newRow("before the first record: minutes")
            << -3700.0 << -3500.0 << 550 << QStringList{"-1:01:00", "-1:00:00", "-0:59:00"};
        QTest::newRow("two days: every six hours")
            << 0.0 << 172800.0 << 1100
            << QStringList{"0:00:00",  "6:00:00",  "12:00:00", "18:00:00", "24:00:00",
                           "30:00:00", "36:00:00", "42:00:00", "48:00:00"};
    }
    void ClockTicks() {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, width);
        QFETCH(QStringList, labels);
        QVERIFY(ClockLabels(from, to));
        QStringList shown;
        for (const TimeTick& tick : figure::ClockTicks(from, to, width)) shown << tick.label;
        QCOMPARE(shown, labels);
    }

    // A recording of nine hours gets the clock axis; one of half an hour
    // keeps seconds.
    void TimeAxisOfAFigure() {
        std::vector<int64_t> nine, half;
        for (int64_t second = 0; second <= 32400; ++second) nine.push_back(second * 1000000);
        for (int64_t second = 0; second <= 1800; ++second) half.push_back(second * 1000000);
        const std::vector<QString> nineTexts =
            SvgTexts(IntervalFigure({{"nine.qvt", nine}}).Encode(ImageFormat::Svg, QSize(1200, 800)));
        QVERIFY(Contains(nineTexts, QStringLiteral("time from the first record of nine.qvt (h:mm:ss)")));
        QVERIFY(Contains(nineTexts, QStringLiteral("4:00:00")));
        QVERIFY(!Contains(nineTexts, QStringLiteral("30000")));
        const std::vector<QString> halfTexts =
            SvgTexts(IntervalFigure({{"half.qvt", half}}).Encode(ImageFormat::Svg, QSize(1200, 800)));
        QVERIFY(Contains(halfTexts, QStringLiteral("time from the first record of half.qvt (s)")));
        QVERIFY(Contains(halfTexts, QStringLiteral("1000")));
        QVERIFY(!ClockLabels(0.0, 3599.0));
    }

    // A part of the time axis: the bands of the columns shown, led to both
    // edges by the nearest records outside; the marks of the part only.
    void PartOfTheTimeAxis() {
        std::vector<int64_t> timestamps = Frames(3000);
        timestamps[100] = timestamps[99] - 10;    // a backward jump before the part
        timestamps[1500] = timestamps[1499] - 10;  // and one in it
        const IntervalFigure figure({{"in.qvt", timestamps}});
        const TimeRange part{timestamps[1200], timestamps[2000]};
        const IntervalFigure::Drawn drawn = figure.DrawnFiles(QSize(1200, 800), part).front();
        QVERIFY(drawn.bands.size() > 2);
        QVERIFY(drawn.bands.front().highTime < part.first);
        QVERIFY(drawn.bands.back().lowTime > part.last);
        for (size_t i = 1; i + 1 < drawn.bands.size(); ++i) {
            QVERIFY(drawn.bands[i].lowTime >= part.first && drawn.bands[i].lowTime <= part.last);
            QVERIFY(drawn.bands[i].highTime >= part.first && drawn.bands[i].highTime <= part.last);
        }
        QCOMPARE(drawn.negative, (std::vector<IntervalPoint>{{timestamps[1500], -10}}));
        QVERIFY(drawn.gaps.empty());  // the gap (at record 1000) lies before the part
    }

    // A line cut at the edges of the axis, straight on the plot.
    void ClipLine_data() {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("logY");
        QTest::addColumn<QList<QPointF>>("clipped");
        QTest::newRow("inside: unchanged") << QList<QPointF>{{1, 1}, {2, 5}} << 0.0 << 3.0 << false
                                           << QList<QPointF>{{1, 1}, {2, 5}};
        QTest::newRow("cut at both ends") << QList<QPointF>{{0, 0}, {4, 4}, {10, 10}} << 2.0 << 8.0 << false
                                          << QList<QPointF>{{2, 2}, {4, 4}, {8, 8}};
        QTest::newRow("on a logarithmic axis") << QList<QPointF>{{0, 1}, {10, 100}} << 5.0 << 10.0 << true
                                               << QList<QPointF>{{5, 10}, {10, 100}};
        QTest::newRow("one segment across") << QList<QPointF>{{0, 0}, {10, 10}} << 4.0 << 6.0 << false
                                            << QList<QPointF>{{4, 4}, {6, 6}};
        QTest::newRow("all outside") << QList<QPointF>{{0, 0}, {1, 1}} << 4.0 << 6.0 << false << QList<QPointF>{};
    }
    void ClipLine() {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, logY);
        QFETCH(QList<QPointF>, clipped);
        const QList<QPointF> result = figure::ClipLine(points, from, to, logY);
        QCOMPARE(result.size(), clipped.size());
        for (qsizetype i = 0; i < result.size(); ++i) {
            QVERIFY(qFuzzyCompare(result[i].x() + 1, clipped[i].x() + 1));
            QVERIFY(qFuzzyCompare(result[i].y() + 1, clipped[i].y() + 1));
        }
    }
};

QTEST_MAIN(IntervalChartTest)
#include "IntervalChartTest.moc"

// The shift plot without a window: the changes it draws for outputs of
// known shifts, their summaries in the title, and its layout.

#include <QXmlStreamReader>
#include <QtTest>

#include "plot/ShiftChart.h"

using namespace orvandel;
using namespace orvandel::figure;

namespace {

constexpr int64_t Period = 33333;
constexpr int Records = 3000;

std::vector<int64_t> Frames() {
    std::vector<int64_t> timestamps;
    for (int64_t i = 0; i < Records; ++i) timestamps.push_back(5000000 + i * Period + (i * 37 % 101) - 50);
    return timestamps;
}

// Each record moved by `change(i)`.
template <class Change>
std::vector<int64_t> Moved(const std::vector<int64_t>& timestamps, Change change) {
    std::vector<int64_t> moved = timestamps;
    for (size_t i = 0; i < moved.size(); ++i) moved[i] += change(static_cast<int64_t>(i));
    return moved;
}

} // namespace

class ShiftChartTest : public QObject {
    Q_OBJECT

private slots:
    // One output moved a period earlier throughout, one drifting 10 us
    // earlier per record, one moved 20 us either way in turn (every pixel
    // column holds two records or more).
    void KnownShifts() {
        const std::vector<int64_t> input = Frames();
        const ShiftFigure figure({"in.qvt", input},
                                 {{"early.qvt", Moved(input, [](int64_t) { return -Period; })},
                                  {"drift.qvt", Moved(input, [](int64_t i) { return -10 * i; })},
                                  {"flat.qvt", Moved(input, [](int64_t i) { return i % 2 == 0 ? 20 : -20; })}});
        QCOMPARE(figure.FullRange(), (TimeRange{input.front(), input.back()}));
        const QSize size(1200, 800);
        const std::vector<std::vector<ColumnBand>> bands = figure.DrawnBands(size);
        QCOMPARE(bands.size(), size_t{3});
        const auto columns = static_cast<size_t>(figure.Layout(size).plot.width());

        // A band per column, each at the change of its records.
        for (const std::vector<ColumnBand>& outputBands : bands) QCOMPARE(outputBands.size(), columns);
        for (const ColumnBand& band : bands[0]) QVERIFY(band.low == -Period && band.high == -Period);
        for (const ColumnBand& band : bands[2]) QVERIFY(band.low == -20 && band.high == 20);
        // The drift: from 0 at the first record to -29990 at the last, each
        // column's band below the one before it.
        QCOMPARE(bands[1].front().high, int64_t{0});
        QCOMPARE(bands[1].back().low, int64_t{-10 * (Records - 1)});
        for (size_t c = 1; c < bands[1].size(); ++c) QVERIFY(bands[1][c].high < bands[1][c - 1].low);

        QCOMPARE(figure.Summary(0).smallest, -Period);
        QCOMPARE(figure.Summary(0).largest, -Period);
        QCOMPARE(figure.Summary(1).mean, -10.0 * (Records - 1) / 2);
        QCOMPARE(figure.TitleLine(0),
                 QString::fromUtf8("early.qvt: 3,000 records, changes from \u221233.3 ms to \u221233.3 ms, mean "
                                   "\u221233.3 ms"));
        QCOMPARE(figure.TitleLine(1),
                 QString::fromUtf8("drift.qvt: 3,000 records, changes from \u221230.0 ms to 0 \u00b5s, mean "
                                   "\u221215.0 ms"));
        QCOMPARE(figure.TitleLine(2),
                 QString::fromUtf8("flat.qvt: 3,000 records, changes from \u221220 \u00b5s to +20 \u00b5s, mean "
                                   "0 \u00b5s"));
    }

    // A part of the time axis: the columns shown, and the nearest records
    // outside leading the band to the edges.
    void PartOfTheTimeAxis() {
        const std::vector<int64_t> input = Frames();
        const ShiftFigure figure({"in.qvt", input}, {{"drift.qvt", Moved(input, [](int64_t i) { return -i; })}});
        const TimeRange part{input[1000], input[2000]};
        const std::vector<ColumnBand> bands = figure.DrawnBands(QSize(1200, 800), part).front();
        QCOMPARE(bands.front(), (ColumnBand{input[999], -999, input[999], -999}));
        QCOMPARE(bands.back(), (ColumnBand{input[2001], -2001, input[2001], -2001}));
        QCOMPARE(bands[1].high, int64_t{-1000});
    }

    // The title, the axis and nothing overlapping, at the smallest size too.
    void Drawing_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(1200, 800);
        QTest::newRow("smallest") << QSize(400, 300);
    }
    void Drawing() {
        QFETCH(QSize, size);
        const std::vector<int64_t> input = Frames();
        const ShiftFigure figure({"in.qvt", input}, {{"in_Smoothed.qvt", Moved(input, [](int64_t i) { return -i; })},
                                                     {"in_Retimed.qvt", input}});
        const ShiftLayout layout = figure.Layout(size);
        const QRect panel(QPoint(Margin, layout.plot.top()),
                          QPoint(layout.plot.right() + RightMargin / 2, layout.plot.bottom() + layout.axisBelow));
        QVERIFY(QRect(QPoint(0, 0), size).contains(panel));
        for (const QRect& line : layout.frame.titleLines) QVERIFY(!line.intersects(panel));
        for (const QRect& entry : layout.frame.legendEntries) QVERIFY(!entry.intersects(panel));

        QXmlStreamReader svg(figure.Encode(ImageFormat::Svg, size));
        QStringList texts;
        while (!svg.atEnd())
            if (svg.readNext() == QXmlStreamReader::StartElement && svg.name() == QStringLiteral("text"))
                texts << svg.readElementText().trimmed();
        QVERIFY(texts.contains(layout.frame.titles[0].text));
        QVERIFY(texts.contains(QStringLiteral("time from the first record of in.qvt (s)")));
        QVERIFY(texts.contains(QStringLiteral("0")));  // the change of the unmoved output
    }
};

QTEST_MAIN(ShiftChartTest)
#include "ShiftChartTest.moc"

// The interval plot's figures without a window: thinning per pixel column,
// the counts and the histogram, and which frame period the figure uses.

#include <cmath>
#include <limits>
#include <sstream>

#include <QtTest>

#include "ui/IntervalChart.h"

using namespace orvandel;

namespace orvandel {

// For QCOMPARE's report of a difference.
char* toString(const std::vector<IntervalPoint>& points) {
    std::ostringstream text;
    for (const IntervalPoint& point : points) text << "(" << point.time << ", " << point.interval << ") ";
    // QTest frees the returned string with delete[], hence qstrdup.
    return qstrdup(text.str().c_str());
}

} // namespace orvandel

namespace {

using Points = std::vector<IntervalPoint>;
// The 64-bit extremes make intervals that overflow, for the wrap-around row.
constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();

} // namespace

class IntervalChartTest : public QObject {
    Q_OBJECT

private slots:
    void Thinning_data() {
        QTest::addColumn<std::vector<int64_t>>("timestamps");
        QTest::addColumn<TimeColumns>("columns");
        QTest::addColumn<Points>("positive");
        QTest::addColumn<Points>("negative");
        QTest::addColumn<Points>("zero");

        // Each point is (the later record's time, its time minus the previous one's): 100−0 = 100
        // at 100, 300−100 = 200 at 300, and so on.
        QTest::newRow("fewer intervals than columns: all kept")
            << std::vector<int64_t>{0, 100, 300, 600, 1000} << TimeColumns{0, 1000, 10}
            << Points{{100, 100}, {300, 200}, {600, 300}, {1000, 400}} << Points{} << Points{};
        // The intervals are 5, 15, 1, 19, 1. The kept points are the smallest, 1 at 21 (the first
        // of two equal ones), and the largest, 19 at 40.
        QTest::newRow("one column: its smallest and largest, in record order")
            << std::vector<int64_t>{0, 5, 20, 21, 40, 41} << TimeColumns{0, 41, 1}
            << Points{{21, 1}, {40, 19}} << Points{} << Points{};
        // The intervals are 50, 1, 9. The largest, 50 at 50, precedes the smallest, 1 at 51, so
        // the points keep record order rather than smallest first.
        QTest::newRow("the largest before the smallest")
            << std::vector<int64_t>{0, 50, 51, 60} << TimeColumns{0, 60, 1} << Points{{50, 50}, {51, 1}}
            << Points{} << Points{};
        // The intervals are 100, −10, −10, 120, −50, 150. Of the positives only 100 and 150
        // survive, while all three negatives are kept, equal ones included.
        QTest::newRow("every backward jump kept, none an extreme")
            << std::vector<int64_t>{0, 100, 90, 80, 200, 150, 300} << TimeColumns{0, 300, 1}
            << Points{{100, 100}, {300, 150}} << Points{{90, -10}, {80, -10}, {150, -50}} << Points{};
        // With columns 0–50 and 50–100, the intervals 0 at 10 (twice) and 0 at 60 each keep only
        // their first zero. The second column's 50 at 60 and 40 at 100 are its largest and
        // smallest.
        QTest::newRow("the first zero interval of each column")
            << std::vector<int64_t>{0, 10, 10, 10, 60, 60, 100} << TimeColumns{0, 100, 2}
            << Points{{10, 10}, {60, 50}, {100, 40}} << Points{} << Points{{10, 0}, {60, 0}};
        QTest::newRow("equal intervals: the first record stands for them")
            << std::vector<int64_t>{0, 10, 20, 30} << TimeColumns{0, 30, 1} << Points{{10, 10}} << Points{}
            << Points{};
        // The record at 30 follows 100 in record order, yet its interval 20 lands in the first
        // column by its time, so (30, 20) comes before (60, 60). Points come out column by column.
        QTest::newRow("a record back in time goes to its own column")
            << std::vector<int64_t>{0, 60, 100, 10, 30} << TimeColumns{0, 100, 2}
            << Points{{30, 20}, {60, 60}, {100, 40}} << Points{{10, -90}} << Points{};
        // Three equal times give two zero intervals at one time; only the first is kept.
        QTest::newRow("all records at one time")
            << std::vector<int64_t>{5, 5, 5} << TimeColumns{5, 5, 3} << Points{} << Points{} << Points{{5, 0}};
        // One record has no interval, so all lists are empty.
        QTest::newRow("one record") << std::vector<int64_t>{7} << TimeColumns{7, 7, 3} << Points{} << Points{}
                                    << Points{};
        // 0 − Min64 is 2^63, which wraps to Min64 and so counts as negative at time 0. Max64 − 0
        // stays positive.
        QTest::newRow("intervals wrap around 64 bits")
            << std::vector<int64_t>{Min64, 0, Max64} << TimeColumns{Min64, Max64, 4} << Points{{Max64, Max64}}
            << Points{{0, Min64}} << Points{};
    }

    void Thinning() {
        QFETCH(std::vector<int64_t>, timestamps);
        QFETCH(TimeColumns, columns);
        QFETCH(Points, positive);
        QFETCH(Points, negative);
        QFETCH(Points, zero);
        const ThinnedIntervals thinned = ThinIntervals(timestamps, columns);
        QCOMPARE(thinned.positive, positive);
        QCOMPARE(thinned.negative, negative);
        QCOMPARE(thinned.zero, zero);
    }

    // Counts, extremes and the histogram bins at their edges.
    void SummaryAndHistogram() {
        // Intervals: 0, 1000, -100, 1100, 600000, 3999, 4000, 50, 24, 3974.
        const std::vector<int64_t> timestamps = {0,      0,      1000,   900,    2000,   602000,
                                                 605999, 609999, 610049, 610073, 614047};
        // Of the 10 intervals, −100 is the one negative and 0 the one zero. Only 600000 counts as
        // a gap; 4000 and smaller do not.
        const IntervalSummary s = SummarizeIntervals(timestamps);
        QCOMPARE(s.records, int64_t{11});
        QCOMPARE(s.firstTime, int64_t{0});
        QCOMPARE(s.lastTime, int64_t{614047});
        QCOMPARE(s.earliestTime, int64_t{0});
        QCOMPARE(s.latestTime, int64_t{614047});
        QCOMPARE(s.largest, int64_t{600000});
        QCOMPARE(s.negative, int64_t{1});
        QCOMPARE(s.zero, int64_t{1});
        QCOMPARE(s.gaps, int64_t{1});

        // A period of 1000 us: bins of 50 us centred on 0, 50, ... 4000 us,
        // the first from 0 and the last up to 4000.
        const IntervalHistogram h = HistogramOfIntervals(timestamps, 1000.0);
        // With a period of 1000, the bin centres run 0 to 4000 in steps of 50, 81 in all. An
        // interval goes to its nearest centre: 24 gives 0.48, bin 0; 3974 gives 79.48, bin 79;
        // 3999 gives 79.98, bin 80.
        std::vector<int64_t> expected(81, 0);
        expected[0] = 2;   // 0 and 24
        expected[1] = 1;   // 50
        expected[20] = 1;  // 1000: one period, mid-bin
        expected[22] = 1;  // 1100
        expected[79] = 1;  // 3974
        expected[80] = 1;  // 3999
        QCOMPARE(h.bins, expected);
        // 4000 lies past the last bin's end, so it counts as outside along with −100 and 600000.
        QCOMPARE(h.outside, int64_t{3});  // -100, 600000 and 4000

        const IntervalHistogram none = HistogramOfIntervals(timestamps, std::nan(""));
        QVERIFY(none.bins.empty());
        // A NaN period gives no bins, and all 10 intervals count as outside.
        QCOMPARE(none.outside, int64_t{10});
    }

    // The period smoothing used when it is known; otherwise the one smoothing
    // would calculate from the last file.
    void FramePeriod() {
        // out.qvt's intervals are 200, 200 and 999600. The period 200 comes from this last file,
        // not from in.qvt's 100, and the long gap does not affect it.
        std::vector<PlotFile> files = {{"in.qvt", {0, 100, 200, 300}}, {"out.qvt", {0, 200, 400, 1000000}}};
        QCOMPARE(IntervalFigure(files).FramePeriod(), 200.0);
        QCOMPARE(IntervalFigure(files, 180.5).FramePeriod(), 180.5);
        // NaN counts as an unknown period, so the calculated 200 is used.
        QCOMPARE(IntervalFigure(files, std::nan("")).FramePeriod(), 200.0);
        // Only gaps: there is no period, and the figure still draws.
        IntervalFigure gapsOnly({{"gaps.qvt", {0, 1000000, 3000000}}});
        QVERIFY(std::isnan(gapsOnly.FramePeriod()));
        QVERIFY(!gapsOnly.ToImage(QSize(DefaultPlotWidth, DefaultPlotHeight)).isNull());
    }
};

// Creates the application and runs each private slot; Thinning runs once per row of Thinning_data.
QTEST_MAIN(IntervalChartTest)
#include "IntervalChartTest.moc"

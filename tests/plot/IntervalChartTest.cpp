// The interval plot's figures without a window: which frame period the
// figure uses.

#include <cmath>

#include <QtTest>

#include "plot/IntervalChart.h"

using namespace orvandel;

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
};

QTEST_MAIN(IntervalChartTest)
#include "IntervalChartTest.moc"

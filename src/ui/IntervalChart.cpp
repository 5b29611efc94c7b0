/*
 * Draws a figure of the intervals between successive timestamps of one or more files, and encodes
 * it as PNG or SVG. LoadIntervalFigure reads every file's timestamps; IntervalFigure summarises
 * each file, takes its frame period from smoothing or, failing that, from the last file, and bins
 * each file's intervals in that period. Render builds a new scene through FigureScene on each
 * call: title lines, a log-scale plot of the intervals over time, a strip of backward jumps and
 * zero intervals, and a histogram, each placed by LayoutFigure. Encode paints that scene into PNG
 * bytes or SVG text, and SaveFigure writes them through an OutputFile, returning 0 or an error
 * number with the failed operation's name.
 */
#include "ui/IntervalChart.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <span>

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>

#include "corrections/RecordSmoothing.h"
#include "datafile/FileTimestamps.h"
#include "platform/File.h"
#include "platform/OutputFile.h"

namespace orvandel {

namespace {

// Colours of the files in order (a palette that colour-blind readers can
// tell apart), then again from the start.
const QColor FileColours[] = {QColor(0x00, 0x72, 0xb2), QColor(0xd5, 0x5e, 0x00), QColor(0x00, 0x9e, 0x73),
                              QColor(0xcc, 0x79, 0xa7), QColor(0xe6, 0x9f, 0x00), QColor(0x56, 0xb4, 0xe9)};
const QColor TextColour(0x22, 0x22, 0x22);
const QColor GridColour(0xdd, 0xdd, 0xdd);
const QColor MinorGridColour(0xf0, 0xf0, 0xf0);
const QColor PeriodColour(0x33, 0x33, 0x33);
const QColor GapColour(0xfb, 0xe3, 0xe3);
const QColor StripColour(0xf6, 0xf6, 0xf6);

// The figure's sizes in logical pixels.
constexpr int Margin = 12;
constexpr int TitleLineHeight = 20;
constexpr int LegendHeight = 24;
constexpr int LeftMargin = 92;   // y axis labels and title
constexpr int RightMargin = 28;  // half of the last x axis label
constexpr int AxisBelow = 40;    // x axis labels and title under a plot
constexpr int StripRowHeight = 26;
constexpr int PanelGap = 14;
// The top plot gets 60% of the height left for the two plots; the histogram gets the rest.
constexpr double TopShare = 0.6;  // of the height the two plots share

// Sized in pixels, not points, so text keeps its size against the layout's pixel measures.
QFont FigureFont(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Seconds from `origin` to `time`, for any two timestamps.
double SecondsFrom(int64_t origin, int64_t time) {
    int64_t difference = 0;
    // __builtin_sub_overflow returns true when the difference overflows int64_t; the exact
    // difference is used when it fits, otherwise a double subtraction that may lose microseconds.
    if (!__builtin_sub_overflow(time, origin, &difference)) return static_cast<double>(difference) / 1e6;
    return (static_cast<double>(time) - static_cast<double>(origin)) / 1e6;
}

QString GroupedNumber(int64_t value) {
    // Negating in unsigned arithmetic keeps the magnitude of INT64_MIN, which no positive int64_t
    // can hold.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    QString digits = QString::number(static_cast<qulonglong>(magnitude));
    // Commas go in every three digits from the right: "1234567" gets one at 4, then at 1, giving
    // "1,234,567".
    for (auto at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString Plural(int64_t count, const char* one, const char* many) {
    // Only a count of exactly 1 takes the singular, so 0 gives "0 records".
    return GroupedNumber(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

QString DurationText(double seconds) {
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    seconds = std::fabs(seconds);
    if (seconds < 60.0) return sign + QString::number(seconds, 'f', 3) + QStringLiteral(" s");
    // Example: 3725.4 s gives 62 whole minutes and 5.4 s left, then 1 hour, so "1 h 2 min 5 s";
    // 125.26 s gives "2 min 5.3 s".
    const double totalMinutes = std::floor(seconds / 60.0);
    const double rest = seconds - totalMinutes * 60.0;
    if (seconds < 3600.0)
        return sign + QStringLiteral("%1 min %2 s").arg(totalMinutes, 0, 'f', 0).arg(rest, 0, 'f', 1);
    const double hours = std::floor(totalMinutes / 60.0);
    return sign + QStringLiteral("%1 h %2 min %3 s")
                      .arg(hours, 0, 'f', 0)
                      .arg(totalMinutes - hours * 60.0, 0, 'f', 0)
                      .arg(std::floor(rest), 0, 'f', 0);
}

QString PeriodText(double period) { return QString::number(period, 'f', 1) + QStringLiteral(" \u00b5s"); }

// A step of 1, 2 or 5 times a power of ten that divides `span` into about
// `parts` parts.
double TickStep(double span, double parts) {
    // Zero, negative, NaN and infinite spans get a step of 1.
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double raw = span / std::max(parts, 1.0);
    // Example: a span of 37 in 5 parts gives raw 7.4 and power 1; 7.4 exceeds 5, so the step is
    // 10. In 10 parts raw is 3.7 and the step is 5.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power) return factor * power;
    return 10.0 * power;
}

QString LabelFormat(double step) {
    // Enough decimals to show the step: 0.05 needs 2. The small subtraction keeps an exact power
    // such as 0.1 from getting a second decimal through rounding in log10.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return QStringLiteral("%.%1f").arg(decimals);
}

void StyleAxis(QAbstractAxis* axis) {
    axis->setLabelsFont(FigureFont(12));
    axis->setLabelsColor(TextColour);
    axis->setTitleFont(FigureFont(12));
    axis->setTitleBrush(TextColour);
    axis->setGridLineColor(GridColour);
    axis->setLinePenColor(QColor(0x88, 0x88, 0x88));
    axis->setMinorGridLineColor(MinorGridColour);
}

QValueAxis* TimeAxis(double from, double to, int plotWidth) {
    auto* axis = new QValueAxis;
    StyleAxis(axis);
    // A range whose end is not above its start is widened by half a second each way so that the
    // axis still has a span.
    if (!(to > from)) {
        from -= 0.5;
        to += 0.5;
    }
    axis->setRange(from, to);
    // About one tick per 110 pixels; anchored at 0, the ticks fall on multiples of the step.
    const double step = TickStep(to - from, plotWidth / 110.0);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(step);
    axis->setLabelFormat(LabelFormat(step));
    return axis;
}

// The pen of a file's line series. Qt Charts draws a series with a solid pen
// segment by segment, which an SVG file would get as an element per segment,
// and one with a dashed pen as one path. For SVG the pen is dashed, with
// dashes longer than any line of the figure and gaps far below a pixel; in
// pictures of pixels, where dashing costs ten times the drawing, it is solid.
QPen SeriesPen(const QColor& colour, double width, bool onePath) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (onePath) pen.setDashPattern({1e9, 1e-9});
    return pen;
}

QGraphicsSimpleTextItem* AddText(QGraphicsScene& scene, const QString& text, const QFont& font, const QColor& colour,
                                 QPointF at) {
    QGraphicsSimpleTextItem* item = scene.addSimpleText(text, font);
    item->setBrush(colour);
    item->setPos(at);
    // Z value 10 keeps the text above the chart items.
    item->setZValue(10);
    return item;
}

// Both axes must already be added to the chart, as each panel does before attaching series.
void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

QString ShownName(const std::string& fileName) { return QFileInfo(QString::fromStdString(fileName)).fileName(); }

// Builds the scene of a figure of one size: the title, then the three
// panels, each a chart over the whole figure with its plot area where the
// layout puts it.
class FigureScene {
public:
    FigureScene(const IntervalFigure& figure, QSize size, bool vector);
    void Build(QGraphicsScene& scene);

private:
    void AddTitle(QGraphicsScene& scene);
    QChart* AddTopPanel(QGraphicsScene& scene);
    QChart* AddStrip(QGraphicsScene& scene);
    QChart* AddHistogram(QGraphicsScene& scene);
    QChart* NewChart(QGraphicsScene& scene, const QRectF& plotArea) const;
    // Seconds from the first record of the first file.
    double X(int64_t time) const { return SecondsFrom(origin, time); }
    QColor Colour(int file) const { return IntervalFigure::FileColour(static_cast<size_t>(file)); }

    // Held by reference: a FigureScene must not outlive the figure it draws.
    const IntervalFigure& figure;
    const QSize size;
    const bool vector;  // drawn for SVG
    const int fileCount;
    const FigureLayout layout;
    const bool hasPeriod;
    int64_t origin = 0;
    int64_t earliest = 0;
    int64_t latest = 0;
    // Starts at 10 so that the log axis spans at least 1 to 10 even when every interval is
    // smaller.
    double largest = 10.0;  // the top of the interval axis
    // Maps times to pixel columns of the top plot; used both to thin the intervals and to drop
    // repeated marks in the strip.
    TimeColumns columns;
    std::vector<ThinnedIntervals> thinned;
};

// LayoutFigure applies the same minimum width and height, so the clamped size and the layout
// agree.
FigureScene::FigureScene(const IntervalFigure& shown, QSize figureSize, bool forVector)
    : figure(shown),
      size(std::max(figureSize.width(), MinimumPlotWidth), std::max(figureSize.height(), MinimumPlotHeight)),
      vector(forVector),
      fileCount(static_cast<int>(shown.FileCount())),
      layout(LayoutFigure(figureSize, shown.FileCount())),
      hasPeriod(std::isfinite(shown.FramePeriod()) && shown.FramePeriod() > 0.0) {
    // The bounds start from the first file's values rather than 0, so the minimum and maximum over
    // all files are real times; with no files all three stay 0.
    if (fileCount > 0) {
        origin = figure.Summary(0).firstTime;
        earliest = figure.Summary(0).earliestTime;
        latest = figure.Summary(0).latestTime;
    }
    for (size_t i = 0; i < figure.FileCount(); ++i) {
        const IntervalSummary& s = figure.Summary(i);
        earliest = std::min(earliest, s.earliestTime);
        latest = std::max(latest, s.latestTime);
        largest = std::max(largest, static_cast<double>(s.largest));
    }
    columns = TimeColumns{earliest, latest, layout.topPlot.width()};
    // Every file is thinned against the same columns, so all files share one time-to-pixel
    // mapping.
    for (size_t i = 0; i < figure.FileCount(); ++i) thinned.push_back(ThinIntervals(figure.File(i).timestamps, columns));
}

// Every chart covers the whole figure with no margins, so a plot area given in figure coordinates
// lands at those scene coordinates. The scene takes ownership of the chart as an item.
QChart* FigureScene::NewChart(QGraphicsScene& scene, const QRectF& plotArea) const {
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setBackgroundVisible(false);
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins());
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(false);
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    chart->setPlotArea(plotArea);
    return chart;
}

void FigureScene::Build(QGraphicsScene& scene) {
    // The scene rectangle equals the figure, so Render draws it one to one.
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    AddTitle(scene);
    const QChart* charts[] = {AddTopPanel(scene), AddStrip(scene), AddHistogram(scene)};
    // The charts lay themselves out now rather than when the event loop
    // next runs.
    for (const QChart* chart : charts) chart->layout()->activate();
}

// A line per file in the file's colour.
void FigureScene::AddTitle(QGraphicsScene& scene) {
    // Each file's line sits TitleLineHeight below the one before, within the height LayoutFigure
    // reserved.
    for (int i = 0; i < fileCount; ++i)
        AddText(scene, figure.TitleLine(static_cast<size_t>(i)), FigureFont(15, true), Colour(i),
                QPointF(layout.title.left(), layout.title.top() + i * TitleLineHeight));
}

// The intervals over time, with the gap band, the frame period and the
// legend.
QChart* FigureScene::AddTopPanel(QGraphicsScene& scene) {
    QChart* top = NewChart(scene, layout.topPlot);
    QValueAxis* x = TimeAxis(X(earliest), X(latest), layout.topPlot.width());
    x->setLabelsVisible(false);  // the strip's axis below has them
    auto* y = new QLogValueAxis;
    StyleAxis(y);
    y->setBase(10.0);
    // A log axis shows only positive values, so only the positive intervals are drawn here; zero
    // and negative ones go to the strip.
    y->setRange(1.0, largest);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setMinorTickCount(8);
    y->setMinorGridLineVisible(true);
    y->setTitleText(QStringLiteral("interval (\u00b5s)"));
    top->addAxis(x, Qt::AlignBottom);
    top->addAxis(y, Qt::AlignLeft);

    // The band and the gap marks appear only when the axis top reaches GapInterval, and the band
    // then spans from there up to the top.
    const bool showGaps = largest >= static_cast<double>(GapInterval);
    if (showGaps) {
        auto* upper = new QLineSeries;
        upper->append(x->min(), largest);
        upper->append(x->max(), largest);
        auto* lower = new QLineSeries;
        lower->append(x->min(), static_cast<double>(GapInterval));
        lower->append(x->max(), static_cast<double>(GapInterval));
        auto* band = new QAreaSeries(upper, lower);
        // Parented to the band so that they are deleted with it.
        upper->setParent(band);
        lower->setParent(band);
        band->setName(QStringLiteral("gaps (500 ms or longer)"));
        band->setBrush(GapColour);
        band->setPen(QPen(QColor(0xe0, 0x90, 0x90), 1.0, Qt::DotLine));
        Attach(top, band, x, y);
    }

    // Under the series: after smoothing, a file's intervals lie on it.
    if (hasPeriod) {
        auto* period = new QLineSeries;
        period->setName(QStringLiteral("frame period ") + PeriodText(figure.FramePeriod()));
        period->setPen(QPen(PeriodColour, 1.4, Qt::DashLine));
        period->append(x->min(), figure.FramePeriod());
        period->append(x->max(), figure.FramePeriod());
        Attach(top, period, x, y);
    }

    for (int i = 0; i < fileCount; ++i) {
        auto* line = new QLineSeries;
        line->setName(ShownName(figure.File(static_cast<size_t>(i)).name));
        // Earlier files are drawn wider, so that a later file drawn over
        // the same intervals leaves them visible at its edges.
        line->setPen(SeriesPen(Colour(i), i + 1 < fileCount ? 3.0 : 1.6, vector));
        // Only the points kept by thinning are drawn, each at its time in seconds and its
        // interval.
        const std::vector<IntervalPoint>& positive = thinned[static_cast<size_t>(i)].positive;
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(positive.size()));
        for (const IntervalPoint& point : positive)
            points.append(QPointF(X(point.time), static_cast<double>(point.interval)));
        // One replace sets the whole list instead of appending point by point.
        line->replace(points);
        Attach(top, line, x, y);
    }

    // The gap marks come after the lines, so they are drawn over them: white circles outlined in
    // the file's colour at each thinned interval of at least GapInterval.
    if (showGaps) {
        for (int i = 0; i < fileCount; ++i) {
            auto* gaps = new QScatterSeries;
            gaps->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            gaps->setMarkerSize(9.0);
            gaps->setColor(Qt::white);
            gaps->setBorderColor(Colour(i));
            gaps->setPen(QPen(Colour(i), 1.6));
            for (const IntervalPoint& point : thinned[static_cast<size_t>(i)].positive)
                if (point.interval >= GapInterval) gaps->append(X(point.time), static_cast<double>(point.interval));
            Attach(top, gaps, x, y);
            // Hidden so that the legend lists only the band, the period and the files.
            top->legend()->markers(gaps).front()->setVisible(false);
        }
    }

    QLegend* legend = top->legend();
    legend->setVisible(true);
    // Detached, the legend takes the geometry LayoutFigure gives it above the top plot instead of
    // a place inside the chart.
    legend->detachFromChart();
    legend->setBackgroundVisible(false);
    legend->setFont(FigureFont(12));
    legend->setLabelColor(TextColour);
    legend->setAlignment(Qt::AlignTop);
    legend->setGeometry(QRectF(layout.legend));
    legend->update();
    return top;
}

// Under the top panel: a row per file with its backward jumps and zero
// intervals, one mark per pixel column, and their counts.
QChart* FigureScene::AddStrip(QGraphicsScene& scene) {
    const QRectF plot = layout.stripPlot;
    QChart* strip = NewChart(scene, plot);
    // (A chart's own plot area background would cover the whole chart.)
    scene.addRect(plot, Qt::NoPen, StripColour)->setZValue(-1);
    // The strip's axis has the same range and width as the top plot's, and LayoutFigure aligns
    // their left edges, so each mark sits under the interval it belongs to.
    QValueAxis* x = TimeAxis(X(earliest), X(latest), layout.stripPlot.width());
    x->setTitleText(QStringLiteral("time from the first record of ") +
                    (fileCount > 0 ? ShownName(figure.File(0).name) : QString()) + QStringLiteral(" (s)"));
    auto* y = new QValueAxis;
    // Row i from the top spans y from fileCount - i - 1 to fileCount - i; with no files the range
    // is 0 to 1, not empty.
    y->setRange(0.0, std::max(fileCount, 1));
    y->setVisible(false);
    strip->addAxis(x, Qt::AlignBottom);
    strip->addAxis(y, Qt::AlignLeft);
    AddText(scene, QStringLiteral("\u2264 0"), FigureFont(12), TextColour,
            QPointF(plot.left() - 30, plot.center().y() - 8));
    for (int i = 0; i < fileCount; ++i) {
        // The label in the upper part of the file's row, the marks below it.
        const double markY = fileCount - i - 1 + 0.28;
        auto marks = [&](const std::vector<IntervalPoint>& points, QScatterSeries::MarkerShape shape) {
            auto* series = new QScatterSeries;
            series->setMarkerShape(shape);
            series->setMarkerSize(8.0);
            series->setColor(Colour(i));
            series->setBorderColor(Colour(i));
            // Marks in one column cover each other: one for each run of
            // points in the same column is enough.
            int32_t lastColumn = -1;
            for (const IntervalPoint& point : points) {
                const int32_t column = columns.Of(point.time);
                // Only repeats of the previous point's column are skipped, so a column met again
                // later gets another mark.
                if (column == lastColumn) continue;
                lastColumn = column;
                series->append(X(point.time), markY);
            }
            Attach(strip, series, x, y);
        };
        // Triangles for backward jumps and circles for zero intervals, matching the triangle and
        // circle of StripLabel.
        marks(thinned[static_cast<size_t>(i)].negative, QScatterSeries::MarkerShapeTriangle);
        marks(thinned[static_cast<size_t>(i)].zero, QScatterSeries::MarkerShapeCircle);
        AddText(scene, figure.StripLabel(static_cast<size_t>(i)), FigureFont(11), Colour(i),
                QPointF(plot.left() + 6, plot.top() + i * StripRowHeight + 1));
    }
    return strip;
}

// The histogram of the intervals in frame periods, each file's as a filled
// outline, with the counts outside its range.
QChart* FigureScene::AddHistogram(QGraphicsScene& scene) {
    const QRectF plot = layout.histogramPlot;
    QChart* histogram = NewChart(scene, plot);
    auto* x = new QValueAxis;
    StyleAxis(x);
    x->setRange(0.0, HistogramPeriods);
    // HistogramPeriods * 2 + 1 ticks put one at each half period, both ends included.
    x->setTickCount(HistogramPeriods * 2 + 1);
    x->setLabelFormat(QStringLiteral("%.1f"));
    x->setMinorTickCount(4);
    x->setMinorGridLineVisible(true);
    x->setTitleText(hasPeriod ? QStringLiteral("interval in frame periods of ") + PeriodText(figure.FramePeriod()) +
                                    QStringLiteral(" (bins of 1/%1 period)").arg(BinsPerPeriod)
                              : QStringLiteral("interval in frame periods"));
    auto* y = new QLogValueAxis;
    StyleAxis(y);
    y->setBase(10.0);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(QStringLiteral("intervals"));
    int64_t highest = 1;
    for (size_t i = 0; i < figure.FileCount(); ++i)
        for (int64_t count : figure.Histogram(i).bins) highest = std::max(highest, count);
    // Empty bins lie on the axis, just below a count of 1.
    const double empty = 0.7;
    // The top is three times the highest bin, but at least 10: a highest bin of 1,200 gives 3,600,
    // and one of 2 gives 10.
    y->setRange(empty, std::max(static_cast<double>(highest) * 3.0, 10.0));
    histogram->addAxis(x, Qt::AlignBottom);
    histogram->addAxis(y, Qt::AlignLeft);

    // Without a period there is nothing to bin against, so the panel holds only a centred note.
    if (!hasPeriod) {
        QGraphicsSimpleTextItem* none =
            AddText(scene, QStringLiteral("no frame period: no interval of the last file is from 0 to 500 ms"),
                    FigureFont(13), TextColour, QPointF());
        none->setPos(plot.center() - none->boundingRect().center());
        return histogram;
    }
    // Bin b is centred on b / BinsPerPeriod and reaches half a bin to either side; any part of a
    // bin below 0 or beyond HistogramPeriods is cut off at the axis ends.
    constexpr double HalfBin = 0.5 / BinsPerPeriod;
    for (int i = 0; i < fileCount; ++i) {
        const IntervalHistogram& h = figure.Histogram(static_cast<size_t>(i));
        QList<QPointF> steps;
        // The outline starts and ends on the empty level and has two points per bin, at the bin's
        // edges, so each bin draws a flat top.
        steps.append(QPointF(0.0, empty));
        for (size_t bin = 0; bin < h.bins.size(); ++bin) {
            const double count = h.bins[bin] > 0 ? static_cast<double>(h.bins[bin]) : empty;
            const double centre = static_cast<double>(bin) / BinsPerPeriod;
            steps.append(QPointF(std::max(centre - HalfBin, 0.0), count));
            steps.append(QPointF(std::min(centre + HalfBin, static_cast<double>(HistogramPeriods)), count));
        }
        steps.append(QPointF(HistogramPeriods, empty));
        auto* upper = new QLineSeries;
        upper->replace(steps);
        auto* lower = new QLineSeries;
        lower->append(0.0, empty);
        lower->append(HistogramPeriods, empty);
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);
        lower->setParent(area);
        QColor fill = Colour(i);
        // An alpha of 70 out of 255 lets the files' areas show through each other.
        fill.setAlpha(70);
        area->setBrush(fill);
        area->setPen(QPen(Colour(i), 1.4));
        Attach(histogram, area, x, y);
        QGraphicsSimpleTextItem* outside =
            AddText(scene, figure.OutsideLabel(static_cast<size_t>(i)), FigureFont(12), Colour(i), QPointF());
        // Right-aligned 8 pixels inside the plot, one line per file, 17 pixels apart.
        outside->setPos(plot.right() - outside->boundingRect().width() - 8, plot.top() + 6 + i * 17);
    }
    return histogram;
}

} // namespace

// Case-insensitive: "fig.PNG" is Png, while "fig.jpg" and "fig" have no format.
std::optional<ImageFormat> ImageFormatOf(const std::string& fileName) {
    const QString suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toLower();
    if (suffix == QLatin1String("png")) return ImageFormat::Png;
    if (suffix == QLatin1String("svg")) return ImageFormat::Svg;
    return std::nullopt;
}

// Stacks from top to bottom: title, 4 px, legend, 6 px, top plot, strip, axis room, gap,
// histogram, axis room, margin. For 800 by 600 with two files (when at or above the minimums), the
// plots are 680 wide. The top plot starts at 86 with 213 of the 356 shared rows, the strip at 299
// with 52, and the histogram at 405 with 143. The histogram ends at 547, and the axis room and
// margin below reach 599.
FigureLayout LayoutFigure(QSize size, size_t fileCount) {
    const int width = std::max(size.width(), MinimumPlotWidth);
    const int height = std::max(size.height(), MinimumPlotHeight);
    const int files = static_cast<int>(fileCount);
    const int plotWidth = width - LeftMargin - RightMargin;
    FigureLayout layout;
    layout.title = QRect(LeftMargin, Margin, plotWidth, files * TitleLineHeight);
    layout.legend = QRect(LeftMargin, layout.title.bottom() + 1 + 4, plotWidth, LegendHeight);
    const int topPlotTop = layout.legend.bottom() + 1 + 6;
    const int stripHeight = files * StripRowHeight;
    const int shared = height - topPlotTop - stripHeight - AxisBelow - PanelGap - AxisBelow - Margin;
    // Because of the 40-pixel floors, a small height leaves the panels larger than the room, and
    // the lower ones reach past the figure.
    const int topPlotHeight = std::max(static_cast<int>(shared * TopShare), 40);
    const int histogramHeight = std::max(shared - topPlotHeight, 40);
    layout.topPlot = QRect(LeftMargin, topPlotTop, plotWidth, topPlotHeight);
    layout.stripPlot = QRect(LeftMargin, layout.topPlot.bottom() + 1, plotWidth, stripHeight);
    layout.histogramPlot =
        QRect(LeftMargin, layout.stripPlot.bottom() + 1 + AxisBelow + PanelGap, plotWidth, histogramHeight);
    return layout;
}

IntervalFigure::IntervalFigure(std::vector<PlotFile> plotFiles, std::optional<double> smoothingPeriod)
    : files(std::move(plotFiles)), framePeriod(std::numeric_limits<double>::quiet_NaN()) {
    for (const PlotFile& file : files) summaries.push_back(SummarizeIntervals(file.timestamps));
    // A smoothing period is used when it is finite and positive; otherwise the last file's
    // timestamps give one. With no files the period stays NaN, which FigureScene treats as no
    // period.
    if (smoothingPeriod && std::isfinite(*smoothingPeriod) && *smoothingPeriod > 0.0) {
        framePeriod = *smoothingPeriod;
    } else if (!files.empty()) {
        // Both types name the same 64 bits, which the language lets one
        // read through the other.
        const std::vector<int64_t>& last = files.back().timestamps;
        framePeriod = CalculateFramePeriod(
            std::span<const uint64_t>(reinterpret_cast<const uint64_t*>(last.data()), last.size()));
    }
    // Built after the period is settled, since each histogram is binned in it.
    for (const PlotFile& file : files) histograms.push_back(HistogramOfIntervals(file.timestamps, framePeriod));
}

// Colours repeat after six files: index 6 gets the first colour again.
QColor IntervalFigure::FileColour(size_t index) { return FileColours[index % std::size(FileColours)]; }

QString IntervalFigure::TitleLine(size_t index) const {
    const IntervalSummary& s = summaries[index];
    // For example "a.dat: 1,234 records, 2 min 5.3 s", the duration running from the first record
    // to the last.
    return ShownName(files[index].name) + QStringLiteral(": ") +
           Plural(s.records, "record", "records") + QStringLiteral(", ") +
           DurationText(SecondsFrom(s.firstTime, s.lastTime));
}

QString IntervalFigure::StripLabel(size_t index) const {
    const IntervalSummary& s = summaries[index];
    return QStringLiteral("\u25b2 ") + Plural(s.negative, "backward jump", "backward jumps") +
           QStringLiteral("    \u25cf ") + Plural(s.zero, "zero interval", "zero intervals");
}

QString IntervalFigure::OutsideLabel(size_t index) const {
    return QStringLiteral("outside 0 to %1 periods: ").arg(HistogramPeriods) +
           GroupedNumber(histograms[index].outside);
}

void IntervalFigure::Render(QPainter& painter, QSize size) const {
    // An SVG painter gets one-path dashed pens; any other painter gets solid ones.
    const bool vector = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::SVG;
    // A new scene on each call; it and the charts it owns are destroyed when Render returns.
    QGraphicsScene scene;
    FigureScene(*this, size, vector).Build(scene);
    const QRectF area = scene.sceneRect();
    painter.save();
    // The white fill gives SVG output a background, which the scene itself does not paint.
    painter.fillRect(QRectF(0, 0, size.width(), size.height()), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    scene.render(&painter, area, area);
    painter.restore();
}

QImage IntervalFigure::ToImage(QSize size, double pixelRatio) const {
    // The image is in device pixels: 800 by 600 at ratio 2 is 1600 by 1200, painted through
    // logical 800 by 600. A null image, as when it cannot be allocated, is returned as it is.
    QImage image(size * pixelRatio, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    Render(painter, size);
    painter.end();
    return image;
}

QByteArray IntervalFigure::Encode(ImageFormat format, QSize size) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == ImageFormat::Png) {
        const QImage image = ToImage(size);
        // Any failure yields an empty array, which SaveFigure reports as a failed draw.
        if (image.isNull() || !image.save(&buffer, "PNG")) return {};
        return bytes;
    }
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // The view box and the size match, so SVG units are the figure's logical pixels.
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QStringLiteral("Intervals between records"));
    QPainter painter;
    if (!painter.begin(&generator)) return {};
    Render(painter, size);
    painter.end();
    buffer.close();
    // Each item of the scene, drawn or not, leaves a group of painter state
    // behind; for the marks of a large file those groups would be most of
    // the file.
    static const QRegularExpression emptyGroup(QStringLiteral("<g [^>]*>\\s*</g>\\s*"));
    QString text = QString::fromUtf8(bytes);
    text.remove(emptyGroup);
    return text.toUtf8();
}

std::optional<IntervalFigure> LoadIntervalFigure(const std::vector<std::string>& fileNames,
                                                 std::optional<double> smoothingPeriod) {
    std::vector<PlotFile> files;
    bool allRead = true;
    // Every file is read even after one fails, but none read after a failure is kept, and any
    // failure returns nullopt. No names at all gives a figure with no files.
    for (const std::string& name : fileNames) {
        FileTimestamps read;
        if (!ReadFileTimestamps(name, read)) {
            allRead = false;
            continue;
        }
        if (allRead) files.push_back(PlotFile{name, std::move(read.timestamps)});
    }
    if (!allRead) return std::nullopt;
    return IntervalFigure(std::move(files), smoothingPeriod);
}

int SaveFigure(const IntervalFigure& figure, const std::string& path, ImageFormat format, QSize size,
               std::string& failedOperation) {
    const QByteArray bytes = figure.Encode(format, size);
    if (bytes.isEmpty()) {
        // Any encoding failure is reported as ENOMEM with the operation "draw".
        failedOperation = "draw";
        return ENOMEM;
    }
    OutputFile file;
    if (int status = file.Create(path); status != 0) {
        failedOperation = "create";
        return status;
    }
    try {
        file.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
        file.Commit();
    } catch (const FileException& exception) {
        // The partly written file is abandoned; an exception with no OS error maps to EIO, so the
        // result is never 0.
        file.Abandon();
        failedOperation = OperationName(exception.Operation());
        return exception.OsError() != 0 ? exception.OsError() : EIO;
    }
    return 0;
}

} // namespace orvandel

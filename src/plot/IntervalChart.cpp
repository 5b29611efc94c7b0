/*
 * Draws the figure of the intervals between records in one or more files. An IntervalFigure is
 * built once from the files: first a summary per file, then the frame period (the one given, or
 * one calculated from the last file), then a histogram per file in units of that period, so the
 * histograms depend on the period. Layout and DrawnFiles are computed again for each size and
 * visible range. Render passes them to a FigureScene, which draws the frame, then three stacked
 * charts: the intervals over time on a log axis, a strip of backward jumps and zero intervals, and
 * the histogram.
 */
#include "plot/IntervalChart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include <QAreaSeries>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include "corrections/RecordSmoothing.h"

namespace orvandel {

using namespace figure;

namespace {

// The period colour serves both the dashed period line and its legend entry; the gap colour fills
// the shaded gap band; the strip colour is the strip's own background rectangle.
const QColor PeriodColour(0x33, 0x33, 0x33);
const QColor GapColour(0xfb, 0xe3, 0xe3);
const QColor StripColour(0xf6, 0xf6, 0xf6);

// The figure's sizes in logical pixels.
constexpr int StripRowHeight = 26;  // at most
// A row is plots × 0.3 / files, clamped to 4..26: plots of 494 pixels and 2 files give 74, so 26.
constexpr double StripShare = 0.3;  // of the height of the plots, at most
// With plots of 300 and 5 files a row would be 18; 22 × 5 = 110 fits in 300 × 0.4 = 120, so rows
// grow to 22 and get a label.
constexpr int LabelledRowHeight = 22;      // the least with a label and marks under it
constexpr double StripShareForLabels = 0.4;  // of the plots' height, for rows of that height
// What the strip leaves goes 60% to the top panel (at least 40 pixels) and the remainder to the
// histogram (at least 30).
constexpr double TopShare = 0.6;    // of the height the top panel and the histogram share
// The height of each line of counts outside the histogram's range, which also sets how many of
// them fit.
constexpr int OutsideLineHeight = 17;
constexpr int LeastTopHeight = 40;
constexpr int LeastHistogramHeight = 30;
const QString GapsText = QStringLiteral("gaps (500 ms or longer)");

// Builds the scene of a figure of one size: the title and legend, then the
// three panels, each a chart over the whole figure with its plot area where
// the layout puts it.
class FigureScene {
public:
    // The scene size is raised to the minimum, while the layout and the drawn files are computed
    // from the size as given. The range is the visible one or, without one, the full range of all
    // files.
    FigureScene(const IntervalFigure& figure, QSize size, std::optional<TimeRange> visible);
    void Build(QGraphicsScene& scene);

private:
    QChart* AddTopPanel(QGraphicsScene& scene);
    QChart* AddStrip(QGraphicsScene& scene);
    QChart* AddHistogram(QGraphicsScene& scene);
    // Seconds from the first record of the first file.
    double X(int64_t time) const { return SecondsFrom(origin, time); }
    QColor Colour(int file) const { return FileColour(static_cast<size_t>(file)); }

    const IntervalFigure& figure;
    const QSize size;
    const int fileCount;
    // All rectangles the panels and labels are placed in, computed once per scene.
    const FigureLayout layout;
    const bool hasPeriod;
    const TimeRange range;
    int64_t origin = 0;
    // At least 10, so the log axis from 1 up always spans a decade even when every interval is
    // tiny.
    double largest = 10.0;  // the top of the interval axis
    // One entry per file, in the order of the files, indexed like them by the panels.
    std::vector<IntervalFigure::Drawn> drawn;
};

FigureScene::FigureScene(const IntervalFigure& shown, QSize figureSize, std::optional<TimeRange> visible)
    : figure(shown),
      size(std::max(figureSize.width(), MinimumPlotWidth), std::max(figureSize.height(), MinimumPlotHeight)),
      fileCount(static_cast<int>(shown.FileCount())),
      layout(shown.Layout(figureSize)),
      hasPeriod(std::isfinite(shown.FramePeriod()) && shown.FramePeriod() > 0.0),
      range(visible.value_or(shown.FullRange())),
      drawn(shown.DrawnFiles(figureSize, visible)) {
    // With no files the origin stays 0 and every loop over files does nothing.
    if (fileCount > 0) origin = figure.Summary(0).firstTime;
    for (size_t i = 0; i < figure.FileCount(); ++i)
        largest = std::max(largest, static_cast<double>(figure.Summary(i).largest));
}

// The frame is drawn first, then the panels top to bottom; each chart covers the whole scene and
// only its plot area differs.
void FigureScene::Build(QGraphicsScene& scene) {
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    DrawFrame(scene, layout.frame);
    const QChart* charts[] = {AddTopPanel(scene), AddStrip(scene), AddHistogram(scene)};
    // The charts lay themselves out now rather than when the event loop
    // next runs.
    for (const QChart* chart : charts) chart->layout()->activate();
}

// The intervals over time, with the gap band and the frame period.
QChart* FigureScene::AddTopPanel(QGraphicsScene& scene) {
    QChart* top = NewChart(scene, size, layout.topPlot);
    // The axis spans the range in seconds from the origin; its min and max are reused as the ends
    // of the horizontal series below, so they reach across the whole plot.
    auto* x = static_cast<QValueAxis*>(NewTimeAxis(X(range.first), X(range.last), layout.topPlot.width(), QString()));
    x->setLabelsVisible(false);  // the strip's axis below has them
    auto* y = new QLogValueAxis;
    StyleAxis(y);
    // The base depends on the plot's height, and minor ticks and their grid are only shown with
    // base 10, where a decade has room for them.
    y->setBase(LogAxisBase(1.0, largest, layout.topPlot.height()));
    y->setRange(1.0, largest);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setMinorTickCount(y->base() == 10.0 ? 8 : 0);
    y->setMinorGridLineVisible(y->base() == 10.0);
    // A plot under 90 pixels tall gets only the unit as its title.
    y->setTitleText(layout.topPlot.height() >= 90 ? QStringLiteral("interval (\u00b5s)") : QStringLiteral("\u00b5s"));
    top->addAxis(x, Qt::AlignBottom);
    top->addAxis(y, Qt::AlignLeft);

    // Gaps lie in a shaded band from 500 ms up.
    const bool showGaps = largest >= static_cast<double>(LongInterval);
    // The gap band is drawn only when some file has an interval of at least LongInterval; it runs
    // from there up to the axis top across the whole range.
    if (showGaps) {
        auto* upper = new QLineSeries;
        upper->append(x->min(), largest);
        upper->append(x->max(), largest);
        auto* lower = new QLineSeries;
        lower->append(x->min(), static_cast<double>(LongInterval));
        lower->append(x->max(), static_cast<double>(LongInterval));
        auto* band = new QAreaSeries(upper, lower);
        // Made children of the area, the two edge series are deleted with it.
        upper->setParent(band);
        lower->setParent(band);
        band->setBrush(GapColour);
        band->setPen(QPen(QColor(0xe0, 0x90, 0x90), 1.0, Qt::DotLine));
        Attach(top, band, x, y);
    }

    // Under the series: after smoothing, a file's intervals lie on it.
    if (hasPeriod) {
        auto* period = new QLineSeries;
        period->setPen(QPen(PeriodColour, 1.4, Qt::DashLine));
        period->append(x->min(), figure.FramePeriod());
        period->append(x->max(), figure.FramePeriod());
        Attach(top, period, x, y);
    }

    for (int i = 0; i < fileCount; ++i) {
        // Scale 1.0 keeps the intervals in µs; logY matches the log axis, so the clip at the axis
        // ends follows the plotted line.
        QAreaSeries* band = NewBand(drawn[static_cast<size_t>(i)].bands, origin, 1.0, x->min(), x->max(), true);
        // Earlier files are outlined wider, so that a later file drawn over
        // the same intervals leaves them visible at its edges.
        band->setPen(QPen(Colour(i), i + 1 < fileCount ? 2.4 : 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A translucent fill (alpha 70 of 255) lets bands of other files show through.
        QColor fill = Colour(i);
        fill.setAlpha(70);
        band->setBrush(fill);
        Attach(top, band, x, y);
    }

    // Added after all bands, the gap circles lie over them; white fill with a border in the file's
    // colour keeps each visible on any band.
    if (showGaps) {
        for (int i = 0; i < fileCount; ++i) {
            auto* gaps = new QScatterSeries;
            gaps->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            gaps->setMarkerSize(9.0);
            gaps->setColor(Qt::white);
            gaps->setBorderColor(Colour(i));
            gaps->setPen(QPen(Colour(i), 1.6));
            for (const IntervalPoint& point : drawn[static_cast<size_t>(i)].gaps)
                gaps->append(X(point.time), static_cast<double>(point.interval));
            Attach(top, gaps, x, y);
        }
    }
    return top;
}

// Under the top panel: a row per file with its backward jumps and zero
// intervals, one mark per pixel column, and their counts.
QChart* FigureScene::AddStrip(QGraphicsScene& scene) {
    const QRectF plot = layout.stripPlot;
    // The strip shares the scene size with the other charts; only its plot area differs.
    QChart* strip = NewChart(scene, size, plot);
    // (A chart's own plot area background would cover the whole chart.)
    scene.addRect(plot, Qt::NoPen, StripColour)->setZValue(-1);
    const double from = X(range.first), to = X(range.last);
    QAbstractAxis* x = NewTimeAxis(
        from, to, layout.stripPlot.width(),
        TimeAxisTitle(fileCount > 0 ? ShownName(figure.File(0).name) : QString(), from, to, layout.stripPlot.width()));
    auto* y = new QValueAxis;
    // Row of file i runs from fileCount − i − 1 to fileCount − i, so file 0 is the top row; at
    // least 1 keeps the range non-empty with no files.
    y->setRange(0.0, std::max(fileCount, 1));
    y->setVisible(false);
    strip->addAxis(x, Qt::AlignBottom);
    strip->addAxis(y, Qt::AlignLeft);
    // The "≤ 0" text sits left of the strip at its vertical middle, naming what its rows mark:
    // intervals that are negative or zero.
    AddText(scene, QStringLiteral("\u2264 0"), FigureFont(12), TextColour,
            QPointF(plot.left() - 30, plot.center().y() - 8));
    for (int i = 0; i < fileCount; ++i) {
        const bool labelled = static_cast<size_t>(i) < layout.stripLabels.size();
        // The label in the upper part of the file's row, the marks below it.
        const double markY =
            fileCount - i - 1 + static_cast<double>(layout.stripMarkCentre) / std::max(layout.stripRowHeight, 1);
        // Triangles for backward jumps and circles for zero intervals, as in the strip labels.
        auto marks = [&](const std::vector<IntervalPoint>& points, QScatterSeries::MarkerShape shape) {
            auto* series = new QScatterSeries;
            series->setMarkerShape(shape);
            series->setMarkerSize(layout.stripMarkSize);
            series->setColor(Colour(i));
            series->setBorderColor(Colour(i));
            for (const IntervalPoint& point : points) series->append(X(point.time), markY);
            Attach(strip, series, x, y);
        };
        marks(drawn[static_cast<size_t>(i)].negative, QScatterSeries::MarkerShapeTriangle);
        marks(drawn[static_cast<size_t>(i)].zero, QScatterSeries::MarkerShapeCircle);
        // Only rows given a label box by the layout get one; the font's pixel size is the box
        // height less the 3 pixels added in Layout.
        if (labelled) {
            const QRect& box = layout.stripLabels[static_cast<size_t>(i)];
            const QFont font = FigureFont(box.height() - 3);
            AddText(scene, Elided(font, figure.StripLabel(static_cast<size_t>(i)), box.width()), font, Colour(i),
                    box.topLeft());
        }
    }
    return strip;
}

// The histogram of the intervals in frame periods, each file's as a filled
// outline, with the counts outside its range.
QChart* FigureScene::AddHistogram(QGraphicsScene& scene) {
    const QRectF plot = layout.histogramPlot;
    QChart* histogram = NewChart(scene, size, plot);
    auto* x = new QValueAxis;
    StyleAxis(x);
    x->setRange(0.0, HistogramPeriods);
    // A tick every half period: with 3 periods, 7 ticks at 0, 0.5, …, 3.
    x->setTickCount(HistogramPeriods * 2 + 1);
    x->setLabelFormat(QStringLiteral("%.1f"));
    x->setMinorTickCount(4);
    x->setMinorGridLineVisible(true);
    x->setTitleText(layout.histogramTitle);
    auto* y = new QLogValueAxis;
    StyleAxis(y);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(layout.histogramPlot.height() >= 80 ? QStringLiteral("intervals") : QString());
    // The highest count of any file's bin, at least 1; the axis reaches three times that, and at
    // least 10: a highest count of 1000 gives a top of 3000.
    int64_t highest = 1;
    for (size_t i = 0; i < figure.FileCount(); ++i)
        for (int64_t count : figure.Histogram(i).bins) highest = std::max(highest, count);
    // Empty bins lie on the axis, just below a count of 1.
    const double empty = 0.7;
    const double top = std::max(static_cast<double>(highest) * 3.0, 10.0);
    y->setBase(LogAxisBase(empty, top, layout.histogramPlot.height()));
    y->setRange(empty, top);
    histogram->addAxis(x, Qt::AlignBottom);
    histogram->addAxis(y, Qt::AlignLeft);

    // Without a frame period the histogram keeps its axes and shows only a centred message, elided
    // to the plot width less 16 pixels.
    if (!hasPeriod) {
        const QFont font = FigureFont(13);
        QGraphicsSimpleTextItem* none = AddText(
            scene,
            Elided(font, QStringLiteral("no frame period: no interval of the last file is from 0 to 500 ms"),
                   static_cast<int>(plot.width()) - 16),
            font, TextColour, QPointF());
        none->setPos(plot.center() - none->boundingRect().center());
        return histogram;
    }
    // Bin b is centred at b / BinsPerPeriod and spans half a bin either way, clamped to the axis:
    // with 10 bins a period, bin 0 spans 0 to 0.05 and bin 3 spans 0.25 to 0.35.
    constexpr double HalfBin = 0.5 / BinsPerPeriod;
    for (int i = 0; i < fileCount; ++i) {
        const IntervalHistogram& h = figure.Histogram(static_cast<size_t>(i));
        QList<QPointF> steps;
        // Starting and ending on the empty level closes the outline on the axis at both ends.
        steps.append(QPointF(0.0, empty));
        for (size_t bin = 0; bin < h.bins.size(); ++bin) {
            // Empty bins are drawn at the empty level, since a log axis has no place for 0.
            const double count = h.bins[bin] > 0 ? static_cast<double>(h.bins[bin]) : empty;
            const double centre = static_cast<double>(bin) / BinsPerPeriod;
            steps.append(QPointF(std::max(centre - HalfBin, 0.0), count));
            steps.append(QPointF(std::min(centre + HalfBin, static_cast<double>(HistogramPeriods)), count));
        }
        steps.append(QPointF(HistogramPeriods, empty));
        auto* upper = new QLineSeries;
        upper->replace(steps);
        // The lower edge lies on the empty level, so the area fills from the axis up to each bin's
        // count.
        auto* lower = new QLineSeries;
        lower->append(0.0, empty);
        lower->append(HistogramPeriods, empty);
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);
        lower->setParent(area);
        QColor fill = Colour(i);
        fill.setAlpha(70);
        area->setBrush(fill);
        area->setPen(QPen(Colour(i), 1.4));
        Attach(histogram, area, x, y);
    }
    // A label per file in its colour, or one for all.
    const bool perFile = layout.outsideLabels.size() == figure.FileCount();
    for (size_t i = 0; i < layout.outsideLabels.size(); ++i)
        AddText(scene, layout.outsideTexts[i], FigureFont(12), perFile ? Colour(static_cast<int>(i)) : TextColour,
                layout.outsideLabels[i].topLeft());
    return histogram;
}

} // namespace

// Summaries are built first; a smoothing period is used only when finite and positive. Otherwise
// the period comes from the last file, and stays NaN with no files. Histograms come last because
// they take the period, NaN included.
IntervalFigure::IntervalFigure(std::vector<PlotFile> plotFiles, std::optional<double> smoothingPeriod)
    : files(std::move(plotFiles)), framePeriod(std::numeric_limits<double>::quiet_NaN()) {
    for (const PlotFile& file : files) summaries.push_back(SummarizeIntervals(file.timestamps));
    if (smoothingPeriod && std::isfinite(*smoothingPeriod) && *smoothingPeriod > 0.0) {
        framePeriod = *smoothingPeriod;
    } else if (!files.empty()) {
        // Both types name the same 64 bits, which the language lets one
        // read through the other.
        const std::vector<int64_t>& last = files.back().timestamps;
        framePeriod = CalculateFramePeriod(
            std::span<const uint64_t>(reinterpret_cast<const uint64_t*>(last.data()), last.size()));
    }
    for (const PlotFile& file : files) histograms.push_back(HistogramOfIntervals(file.timestamps, framePeriod));
}

QColor IntervalFigure::FileColour(size_t index) { return figure::FileColour(index); }

// The file's shown name, its record count and the span from its first to last record.
QString IntervalFigure::TitleLine(size_t index) const {
    const IntervalSummary& s = summaries[index];
    return ShownName(files[index].name) + QStringLiteral(": ") + Plural(s.records, "record", "records") +
           QStringLiteral(", ") + DurationText(SecondsFrom(s.firstTime, s.lastTime));
}

// The triangle and circle match the strip's marks for backward jumps and zero intervals.
QString IntervalFigure::StripLabel(size_t index) const {
    const IntervalSummary& s = summaries[index];
    return QStringLiteral("\u25b2 ") + Plural(s.negative, "backward jump", "backward jumps") +
           QStringLiteral("    \u25cf ") + Plural(s.zero, "zero interval", "zero intervals");
}

QString IntervalFigure::OutsideLabel(size_t index) const {
    // The count of the file's intervals that lie outside the histogram's range.
    return QStringLiteral("outside 0 to %1 periods: ").arg(HistogramPeriods) +
           GroupedNumber(histograms[index].outside);
}

QString IntervalFigure::Description() const { return QStringLiteral("Intervals between records"); }

// The earliest and latest times over all files; with no files the range stays as a default
// TimeRange has it.
TimeRange IntervalFigure::FullRange() const {
    TimeRange range;
    for (size_t i = 0; i < summaries.size(); ++i) {
        range.first = i == 0 ? summaries[i].earliestTime : std::min(range.first, summaries[i].earliestTime);
        range.last = i == 0 ? summaries[i].latestTime : std::max(range.last, summaries[i].latestTime);
    }
    return range;
}

// The frame gets a title line and legend entry per file, then a gaps entry when some interval
// reaches LongInterval and a period entry when there is a period; the panels are then fitted into
// what the frame leaves.
FigureLayout IntervalFigure::Layout(QSize size) const {
    FigureLayout layout;
    const bool hasPeriod = std::isfinite(framePeriod) && framePeriod > 0.0;
    int64_t largest = 0;
    for (const IntervalSummary& s : summaries) largest = std::max(largest, s.largest);

    std::vector<figure::TitleLine> titles;
    std::vector<LegendEntry> fileEntries, otherEntries;
    for (size_t i = 0; i < files.size(); ++i) {
        // The name's length lets the frame shorten the name in its middle before cutting the
        // line's end.
        titles.push_back({TitleLine(i), FileColour(i), ShownName(files[i].name).size()});
        fileEntries.push_back({LegendMark::Band, FileColour(i), ShownName(files[i].name)});
    }
    if (largest >= LongInterval) otherEntries.push_back({LegendMark::GapBand, QColor(), GapsText});
    if (hasPeriod)
        otherEntries.push_back(
            {LegendMark::DashedLine, PeriodColour, QStringLiteral("frame period ") + PeriodText(framePeriod)});
    layout.frame = LayoutFrame(size, titles, fileEntries, otherEntries);

    const QRect& panels = layout.frame.panels;
    const bool compact = layout.frame.compact;
    // Room under the strip and under the histogram for their x axis labels and titles; the top
    // panel needs none, its labels being hidden.
    layout.axisBelow = compact ? 34 : 40;
    const int panelGap = compact ? 8 : 14;
    const int left = panels.left() + LeftMargin;
    // From the left margin to the panels' right edge less the right margin, and at least 10
    // pixels.
    const int width = std::max(panels.right() + 1 - RightMargin - left, 10);
    // Panels 600 pixels tall, not compact, give 600 − 12 − 2 × 40 − 14 = 494 for the three plots.
    const int plots = panels.height() - Margin - 2 * layout.axisBelow - panelGap;
    const int fileCount = static_cast<int>(files.size());
    layout.stripRowHeight =
        fileCount == 0 ? 0 : std::clamp(static_cast<int>(plots * StripShare / fileCount), 4, StripRowHeight);
    // Rows with room for a label and marks under it, where that takes no
    // more than a larger share.
    if (fileCount > 0 && layout.stripRowHeight < LabelledRowHeight &&
        LabelledRowHeight * fileCount <= plots * StripShareForLabels)
        layout.stripRowHeight = LabelledRowHeight;
    // The top panel and the histogram keep a least height before the strip.
    if (fileCount > 0 && layout.stripRowHeight * fileCount > plots - LeastTopHeight - LeastHistogramHeight)
        layout.stripRowHeight = std::max((plots - LeastTopHeight - LeastHistogramHeight) / fileCount, 1);
    // Tracing 494 and 2 files: rows of 26, a strip of 52, a rest of 442, a top of 265 and a
    // histogram of 177.
    const int stripHeight = layout.stripRowHeight * fileCount;
    const int rest = plots - stripHeight;
    const int topHeight = std::max(static_cast<int>(rest * TopShare), LeastTopHeight);
    const int histogramHeight = std::max(rest - topHeight, LeastHistogramHeight);
    layout.topPlot = QRect(left, panels.top(), width, topHeight);
    layout.stripPlot = QRect(left, layout.topPlot.bottom() + 1, width, stripHeight);
    // The histogram starts below the strip's axis room and the gap between panels.
    layout.histogramPlot =
        QRect(left, layout.stripPlot.bottom() + 1 + layout.axisBelow + panelGap, width, histogramHeight);
    // The axis's title, shorter where the whole does not fit.
    layout.histogramTitle = QStringLiteral("interval in frame periods");
    if (hasPeriod) {
        const QString period = layout.histogramTitle + QStringLiteral(" of ") + PeriodText(framePeriod);
        const QString bins = period + QStringLiteral(" (bins of 1/%1 period)").arg(BinsPerPeriod);
        // The title may reach into the left margin under the y axis, less one margin; the longest
        // text that fits is used.
        const int room = width + LeftMargin - Margin;
        layout.histogramTitle = TextWidth(FigureFont(12), bins) <= room     ? bins
                                : TextWidth(FigureFont(12), period) <= room ? period
                                                                           : layout.histogramTitle;
    }

    // A row's label at its top, when its text can be 7 pixels or taller
    // with room for the marks below; otherwise the marks in the middle.
    const int row = layout.stripRowHeight;
    // A row of 22 gives an 11-pixel label; 18 gives 7; 17 gives 6, too small, so the row has no
    // label.
    const int labelFont = std::min(11, row - 11);
    if (labelFont >= 7) {
        // The pixels under the label box: a row of 22 leaves 22 − 1 − 14 = 7, a mark of 5 and a
        // centre 3 pixels above the row's bottom.
        const int free = row - 1 - (labelFont + 3);
        layout.stripMarkSize = std::clamp(free - 2, 3, 8);
        layout.stripMarkCentre = free / 2;
        for (int i = 0; i < fileCount; ++i) {
            const int textWidth = TextWidth(FigureFont(labelFont), StripLabel(static_cast<size_t>(i)));
            // Each box starts 6 pixels into the plot and 1 below its row's top, no wider than the
            // plot less 12.
            layout.stripLabels.emplace_back(left + 6, layout.stripPlot.top() + i * row + 1,
                                            std::min(textWidth, width - 12), labelFont + 3);
        }
    } else {
        // Unlabelled rows centre marks of 60% of the row, 3 to 8 pixels: a row of 10 gives 6.
        layout.stripMarkSize = std::clamp(row * 0.6, 3.0, 8.0);
        layout.stripMarkCentre = row / 2;
    }

    // The counts outside the histogram, right-aligned at its top, as many
    // as fit.
    if (hasPeriod) {
        const QFont font = FigureFont(12);
        // A histogram of 177 pixels fits (177 − 8) / 17 = 9 lines. When every file fits, each gets
        // its own line; otherwise all counts share one line, and none is shown when not even one
        // fits.
        const auto fit = static_cast<size_t>(std::max((histogramHeight - 8) / OutsideLineHeight, 0));
        std::vector<QString> texts;
        if (files.size() <= fit) {
            for (size_t i = 0; i < files.size(); ++i) texts.push_back(OutsideLabel(i));
        } else if (fit > 0) {
            QStringList counts;
            for (const IntervalHistogram& h : histograms) counts << GroupedNumber(h.outside);
            texts.push_back(QStringLiteral("outside 0 to %1 periods: ").arg(HistogramPeriods) +
                            counts.join(QStringLiteral(", ")));
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            const QString text = Elided(font, texts[i], width - 16);
            const int textWidth = TextWidth(font, text);
            layout.outsideTexts.push_back(text);
            // Each text is right-aligned 8 pixels in from the plot's right edge, the lines
            // starting 6 pixels below its top.
            layout.outsideLabels.emplace_back(layout.histogramPlot.right() - 8 - textWidth,
                                              layout.histogramPlot.top() + 6 + static_cast<int>(i) * OutsideLineHeight,
                                              textWidth, OutsideLineHeight);
        }
    }
    return layout;
}

// One column per pixel of the top plot's width (at least 1) over the visible range, so the thinned
// intervals match what can be drawn.
std::vector<IntervalFigure::Drawn> IntervalFigure::DrawnFiles(QSize size, std::optional<TimeRange> visible) const {
    const TimeRange range = visible.value_or(FullRange());
    const TimeColumns columns{range.first, range.last, std::max(Layout(size).topPlot.width(), 1)};
    std::vector<Drawn> drawn;
    for (const PlotFile& file : files) {
        ThinnedIntervals thinned = ThinIntervals(file.timestamps, columns);
        Drawn d;
        // A circle at each gap of a band shown.
        for (const ColumnBand& band : thinned.bands) {
            // A band is skipped only when both of its times lie outside the columns.
            if (!columns.Contains(band.highTime) && !columns.Contains(band.lowTime)) continue;
            if (band.high >= LongInterval) d.gaps.push_back({band.highTime, band.high});
            // The low end gets its own circle unless it is the very point of the high end, which
            // already has one.
            if (band.low >= LongInterval && (band.lowTime != band.highTime || band.low != band.high))
                d.gaps.push_back({band.lowTime, band.low});
        }
        // Marks in one column cover each other: one for each is enough.
        std::vector<bool> marked(static_cast<size_t>(columns.count), false);
        // Only the first backward jump in each column is kept; zero intervals are kept as thinned.
        for (const IntervalPoint& point : thinned.negative) {
            const auto column = static_cast<size_t>(columns.Of(point.time));
            if (marked[column]) continue;
            marked[column] = true;
            d.negative.push_back(point);
        }
        d.zero = std::move(thinned.zero);
        d.bands = std::move(thinned.bands);
        drawn.push_back(std::move(d));
    }
    return drawn;
}

// A new scene is built on each call and dropped after it is rendered.
void IntervalFigure::Render(QPainter& painter, QSize size, std::optional<TimeRange> visible) const {
    QGraphicsScene scene;
    FigureScene(*this, size, visible).Build(scene);
    RenderScene(painter, scene);
}

// Returns nothing when the files cannot be read; eachFile is passed on to the reading.
std::optional<IntervalFigure> LoadIntervalFigure(const std::vector<std::string>& fileNames,
                                                 std::optional<double> smoothingPeriod, const EachPlotFile& eachFile) {
    std::optional<std::vector<PlotFile>> files = ReadPlotFiles(fileNames, eachFile);
    if (!files) return std::nullopt;
    return IntervalFigure(std::move(*files), smoothingPeriod);
}

} // namespace orvandel

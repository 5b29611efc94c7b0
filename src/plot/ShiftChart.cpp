/*
 * Draws how each output file moved the timestamps of one input file: for each output, its changes
 * (new minus old) in milliseconds against seconds from the input's first record, as a translucent
 * band per pixel column over a grey zero line, with a title line per output. The constructor
 * computes one change summary per output. Layout places the plot under the frame, DrawnBands thins
 * each output against the input over that plot's pixel columns, and Render builds a chart scene
 * from both and paints it. LoadShiftFigure reads the input and outputs together and rejects
 * outputs whose record count differs from the input's.
 */
#include "plot/ShiftChart.h"

#include <algorithm>
#include <cmath>

#include <QAreaSeries>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>


namespace orvandel {

using namespace figure;

namespace {

const QColor ZeroColour(0x66, 0x66, 0x66);
constexpr double MillisecondsPerMicrosecond = 1e-3;
constexpr int LeastPlotHeight = 40;

} // namespace

ShiftFigure::ShiftFigure(PlotFile inputFile, std::vector<PlotFile> outputFiles)
    : input(std::move(inputFile)), outputs(std::move(outputFiles)) {
    // Summaries follow the order of outputs, so TitleLine(i) and the vertical range in Render read
    // output i's summary.
    for (const PlotFile& output : outputs) summaries.push_back(SummarizeChanges(input.timestamps, output.timestamps));
}

QString ShiftFigure::TitleLine(size_t index) const {
    const ChangeSummary& s = summaries[index];
    return ShownName(outputs[index].name) + QStringLiteral(": ") + Plural(s.records, "record", "records") +
           QStringLiteral(", changes from ") + ChangeText(static_cast<double>(s.smallest)) + QStringLiteral(" to ") +
           ChangeText(static_cast<double>(s.largest)) + QStringLiteral(", mean ") + ChangeText(s.mean);
}

QString ShiftFigure::Description() const { return QStringLiteral("Changes of record timestamps"); }

TimeRange ShiftFigure::FullRange() const {
    if (input.timestamps.empty()) return {};
    // Earliest and latest rather than first and last, so the range covers the whole input even
    // when its timestamps are out of order.
    const auto [earliest, latest] = std::minmax_element(input.timestamps.begin(), input.timestamps.end());
    return {*earliest, *latest};
}

ShiftLayout ShiftFigure::Layout(QSize size) const {
    ShiftLayout layout;
    std::vector<figure::TitleLine> titles;
    std::vector<LegendEntry> fileEntries;
    for (size_t i = 0; i < outputs.size(); ++i) {
        titles.push_back({TitleLine(i), FileColour(i), ShownName(outputs[i].name).size()});
        fileEntries.push_back({LegendMark::Band, FileColour(i), ShownName(outputs[i].name)});
    }
    layout.frame = LayoutFrame(size, titles, fileEntries, {});
    const QRect& panels = layout.frame.panels;
    // Room under the plot for the time axis labels, 6 pixels less in a compact frame.
    layout.axisBelow = layout.frame.compact ? 34 : 40;
    const int left = panels.left() + LeftMargin;
    // The width stays at least 10 pixels and the height at least LeastPlotHeight (40), so a
    // crowded frame still gives a plot.
    const int width = std::max(panels.right() + 1 - RightMargin - left, 10);
    layout.plot = QRect(left, panels.top(), width,
                        std::max(panels.height() - Margin - layout.axisBelow, LeastPlotHeight));
    return layout;
}

std::vector<std::vector<ColumnBand>> ShiftFigure::DrawnBands(QSize size, std::optional<TimeRange> visible) const {
    const TimeRange range = visible.value_or(FullRange());
    // One column per pixel of plot width, and at least one, so thinning costs about the same for
    // any file size.
    const TimeColumns columns{range.first, range.last, std::max(Layout(size).plot.width(), 1)};
    std::vector<std::vector<ColumnBand>> bands;
    for (const PlotFile& output : outputs) bands.push_back(ThinChanges(input.timestamps, output.timestamps, columns));
    return bands;
}

void ShiftFigure::Render(QPainter& painter, QSize figureSize, std::optional<TimeRange> visible) const {
    // The scene is at least the minimum size, since smaller figures are drawn at the minimum.
    const QSize size(std::max(figureSize.width(), MinimumPlotWidth), std::max(figureSize.height(), MinimumPlotHeight));
    const ShiftLayout layout = Layout(figureSize);
    const TimeRange range = visible.value_or(FullRange());
    // Times count from the input's first record, not its earliest, the same origin the bands are
    // placed with.
    const int64_t origin = input.timestamps.empty() ? 0 : input.timestamps.front();
    const std::vector<std::vector<ColumnBand>> bands = DrawnBands(figureSize, visible);

    QGraphicsScene scene;
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    DrawFrame(scene, layout.frame);
    QChart* chart = NewChart(scene, size, layout.plot);

    const double from = SecondsFrom(origin, range.first), to = SecondsFrom(origin, range.last);
    auto* x = static_cast<QValueAxis*>(
        NewTimeAxis(from, to, layout.plot.width(),
                    TimeAxisTitle(ShownName(input.name), from, to, layout.plot.width())));
    // From the most negative to the most positive change, and 0.
    double low = 0.0, high = 0.0;
    // Both bounds start at 0, so zero is always inside the axis; e.g. changes of −2000 to 500 µs
    // give −2 to 0.5 ms, widened by 6% of 2.5 (0.15) to −2.15 to 0.65.
    for (const ChangeSummary& s : summaries) {
        low = std::min(low, static_cast<double>(s.smallest) * MillisecondsPerMicrosecond);
        high = std::max(high, static_cast<double>(s.largest) * MillisecondsPerMicrosecond);
    }
    // With no changes, or no outputs, both bounds stay at 0, so the range becomes −1 to 1 ms
    // rather than empty.
    if (!(high > low)) {
        low -= 1.0;
        high += 1.0;
    }
    const double margin = (high - low) * 0.06;
    low -= margin;
    high += margin;
    auto* y = new QValueAxis;
    StyleAxis(y);
    y->setRange(low, high);
    // About one tick per 50 pixels of height, anchored at 0 so zero falls on a tick.
    const double step = TickStep(high - low, layout.plot.height() / 50.0);
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0.0);
    y->setTickInterval(step);
    y->setLabelFormat(LabelFormat(step));
    // The full title needs at least 150 pixels of height; shorter plots get the short one.
    y->setTitleText(layout.plot.height() >= 150 ? QStringLiteral("timestamp change, new \u2212 old (ms)")
                                                : QStringLiteral("change (ms)"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    auto* zero = new QLineSeries;
    zero->setPen(QPen(ZeroColour, 1.0));
    // The zero line spans the whole visible time axis.
    zero->append(x->min(), 0.0);
    zero->append(x->max(), 0.0);
    Attach(chart, zero, x, y);

    const int count = static_cast<int>(outputs.size());
    for (int i = 0; i < count; ++i) {
        QAreaSeries* band =
            NewBand(bands[static_cast<size_t>(i)], origin, MillisecondsPerMicrosecond, x->min(), x->max(), false);
        const QColor colour = FileColour(static_cast<size_t>(i));
        // Earlier outputs are outlined wider, as in the interval plot.
        band->setPen(QPen(colour, i + 1 < count ? 2.4 : 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QColor fill = colour;
        fill.setAlpha(70);
        band->setBrush(fill);
        Attach(chart, band, x, y);
    }
    // The layout is activated before painting, so axes and series have their final positions when
    // the scene is rendered.
    chart->layout()->activate();

    RenderScene(painter, scene);
}

std::optional<ShiftFigure> LoadShiftFigure(const std::string& inputName, const std::vector<std::string>& outputNames,
                                           std::vector<std::string>& mismatches, const EachPlotFile& eachFile) {
    // Cleared first, so it holds only this call's messages.
    mismatches.clear();
    std::vector<std::string> names{inputName};
    names.insert(names.end(), outputNames.begin(), outputNames.end());
    // The input is read in the same call as the outputs; if any file cannot be read there is no
    // figure and no mismatch message.
    std::optional<std::vector<PlotFile>> read = ReadPlotFiles(names, eachFile);
    if (!read) return std::nullopt;
    std::vector<PlotFile>& files = *read;
    const size_t records = files.front().timestamps.size();
    // Every mismatching output is listed before returning, so all of them can be reported at once.
    for (size_t i = 1; i < files.size(); ++i)
        if (files[i].timestamps.size() != records)
            mismatches.push_back(files[i].name + " has " + std::to_string(files[i].timestamps.size()) +
                                 " records, " + inputName + " has " + std::to_string(records) +
                                 ": an OUTPUT must have one record for each record of INPUT");
    if (!mismatches.empty()) return std::nullopt;
    // The input is taken from the front; the remaining files are the outputs in the order given.
    PlotFile input = std::move(files.front());
    files.erase(files.begin());
    return ShiftFigure(std::move(input), std::move(files));
}

} // namespace orvandel

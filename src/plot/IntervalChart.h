// The interval plot of one or more record files, typically an input and the
// file its corrections wrote, in one figure:
//
// - a title line per file: its name, record count and duration, and a
//   legend (plot/FigureFrame.h says how both make room for many files);
// - on top, the interval between successive records against the record's
//   time from the first record of the first file, on a logarithmic axis from
//   1 us to the largest interval, with a dashed line at the frame period and
//   gaps (500 ms or longer) marked; under it a strip that marks the negative
//   intervals (backward jumps) and zero intervals (duplicates) at their time
//   and counts them;
// - below, a histogram of the intervals from 0 to 4 frame periods in bins of
//   1/20 period, with the count of those outside.
//
// The frame period is the one the last file's smoothing used when it is
// known, otherwise the one smoothing would calculate from the last file.
// Files are thinned per pixel column of the time shown (ThinIntervals): each
// column draws as a band from its smallest to its largest interval, so the
// drawing costs about the same for any file size, and a dense file shows
// the range of its intervals rather than a block of lines. Every gap and
// one mark per column of backward jumps and of zero intervals stay. The
// time axis may show a part of the files (the window zooms); the counts
// and the histogram are always those of the whole files. The window's chart
// and `orvandel-cli plot` draw with this same code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include "intervals/IntervalStatistics.h"
#include "intervals/IntervalThinning.h"
#include "plot/Figure.h"
#include "plot/FigureFrame.h"

namespace orvandel {

// Where a figure of a size puts its parts (sizes below the minimum are laid
// out at the minimum): the title and legend, the plot areas of the top
// panel, of the strip under it and of the histogram (their axes' labels lie
// outside them: left of each, and `axisBelow` pixels under the strip and
// under the histogram), the strip's labels and the histogram's counts of
// intervals outside it.
struct FigureLayout {
    figure::FrameLayout frame;
    QRect topPlot;
    QRect stripPlot;
    QRect histogramPlot;
    int axisBelow = 0;
    int stripRowHeight = 0;
    std::vector<QRect> stripLabels;  // a row's label, when the row is tall enough for one
    double stripMarkSize = 8.0;      // of the marks under it, in pixels
    int stripMarkCentre = 0;         // their centre, in pixels above the bottom of their row
    // A label per file; when they do not fit, one label with the counts of
    // every file.
    std::vector<QRect> outsideLabels;
    std::vector<QString> outsideTexts;  // as drawn
    QString histogramTitle;             // of the histogram's axis, as long as fits
};

class IntervalFigure : public Figure {
public:
    // `smoothingPeriod`: the frame period the last file's smoothing used,
    // when it is known.
    explicit IntervalFigure(std::vector<PlotFile> files, std::optional<double> smoothingPeriod = std::nullopt);

    size_t FileCount() const { return files.size(); }
    const PlotFile& File(size_t index) const { return files[index]; }
    const IntervalSummary& Summary(size_t index) const { return summaries[index]; }
    const IntervalHistogram& Histogram(size_t index) const { return histograms[index]; }
    // The period of the dashed line and the histogram; not a number when
    // there is none.
    double FramePeriod() const { return framePeriod; }

    // The colour of a file's series.
    static QColor FileColour(size_t index);
    // The texts of the figure for a file.
    QString TitleLine(size_t index) const;
    QString StripLabel(size_t index) const;
    QString OutsideLabel(size_t index) const;

    FigureLayout Layout(QSize size) const;

    // What the figure draws of a file over the time shown: a band per
    // pixel column of the top panel (with a point beyond either edge where
    // the file goes on), a circle per gap of a band, and a mark per column
    // of its backward jumps and of its zero intervals.
    struct Drawn {
        std::vector<ColumnBand> bands;
        std::vector<IntervalPoint> gaps;
        std::vector<IntervalPoint> negative;
        std::vector<IntervalPoint> zero;
    };
    std::vector<Drawn> DrawnFiles(QSize size, std::optional<TimeRange> visible = std::nullopt) const;

    void Render(QPainter& painter, QSize size, std::optional<TimeRange> visible = std::nullopt) const override;
    TimeRange FullRange() const override;
    QRect TimePlot(QSize size) const override { return Layout(size).topPlot; }
    QString Description() const override;

private:
    std::vector<PlotFile> files;
    std::vector<IntervalSummary> summaries;
    std::vector<IntervalHistogram> histograms;
    double framePeriod;
};

// The figure of the files, read with ReadPlotFiles; nothing when a file
// could not be read.
std::optional<IntervalFigure> LoadIntervalFigure(const std::vector<std::string>& fileNames,
                                                 std::optional<double> smoothingPeriod = std::nullopt,
                                                 const EachPlotFile& eachFile = {});

} // namespace orvandel

// The interval plot of one or more record files, typically an input and the
// file its corrections wrote, in one figure:
//
// - a title line per file: its name, record count and duration;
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
// Large files are thinned per pixel column (ThinIntervals), so the drawing
// costs about the same for any file size. The window's chart and
// `orvandel-cli plot` draw with this same code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include "intervals/IntervalStatistics.h"
#include "intervals/IntervalThinning.h"
#include "plot/PlotFormat.h"

class QImage;
class QPainter;

namespace orvandel {

struct PlotFile {
    std::string name;                 // the file's name as given
    std::vector<int64_t> timestamps;  // every record's, at least one
};

// Where a figure of `size` logical pixels with `fileCount` files puts its
// parts: the plot areas of the top panel, of the strip under it and of the
// histogram (sizes below the minimum are drawn at the minimum).
struct FigureLayout {
    QRect title;  // a line per file
    QRect legend;
    QRect topPlot;
    QRect stripPlot;
    QRect histogramPlot;
};
FigureLayout LayoutFigure(QSize size, size_t fileCount);

class IntervalFigure {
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

    // Draws the figure into the rectangle (0, 0, size) of `painter`'s device.
    void Render(QPainter& painter, QSize size) const;
    // The figure as a picture of `size` logical pixels, each made of
    // `pixelRatio` device pixels either way.
    QImage ToImage(QSize size, double pixelRatio = 1.0) const;
    // The figure as the bytes of a PNG or SVG file; none when it could not
    // be drawn (no memory for the picture).
    QByteArray Encode(ImageFormat format, QSize size) const;

private:
    std::vector<PlotFile> files;
    std::vector<IntervalSummary> summaries;
    std::vector<IntervalHistogram> histograms;
    double framePeriod;
};

// Reads each file with ReadFileTimestamps. Nothing after a file that could
// not be read (the data file layer has said why); the files after it are
// still read, so that each failure is reported.
std::optional<IntervalFigure> LoadIntervalFigure(const std::vector<std::string>& fileNames,
                                                 std::optional<double> smoothingPeriod = std::nullopt);

// Writes the figure to `path` in `format`, atomically: 0, or the OS error
// code with the failed operation ("draw" with ENOMEM, "create", "write",
// "close", "rename").
int SaveFigure(const IntervalFigure& figure, const std::string& path, ImageFormat format, QSize size,
               std::string& failedOperation);

} // namespace orvandel

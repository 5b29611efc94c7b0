// A figure of the plots: drawn by a painter at any size, over the whole of
// its time axis or a part of it, and written as a PNG, SVG or PDF file.
//
// Sizes are logical pixels. A PNG has that many pixels; an SVG declares
// them as its width and height (CSS pixels, 96 to the inch); a PDF page
// is as large as they are at 96 to the inch (three quarters of a point
// each).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include "plot/PlotFormat.h"

class QGraphicsScene;
class QImage;
class QPainter;

namespace orvandel {

// A file drawn: its name and its records' timestamps.
struct PlotFile {
    std::string name;                 // the file's name as given
    std::vector<int64_t> timestamps;  // every record's, at least one
};

// Wraps the reading of one file: calls `read`, with whatever the front end
// wants around it (such as a message sink that names the file).
using EachPlotFile = std::function<void(const std::string& name, const std::function<void()>& read)>;

// Reads each file's timestamps with ReadFileTimestamps, in order, and every
// file even after one that could not be read, so that each failure is
// reported (the data file layer says why). None unless every file was read.
std::optional<std::vector<PlotFile>> ReadPlotFiles(const std::vector<std::string>& names,
                                                   const EachPlotFile& eachFile = {});

// Timestamps from `first` to `last`: the part of a time axis shown.
struct TimeRange {
    int64_t first = 0;
    int64_t last = 0;
    bool operator==(const TimeRange&) const = default;
};

class Figure {
public:
    virtual ~Figure() = default;

    // Draws the figure into the rectangle (0, 0, size) of `painter`'s
    // device, its time axis from `visible.first` to `visible.last`, or over
    // FullRange() without one. Sizes below the minimum are drawn at the
    // minimum.
    virtual void Render(QPainter& painter, QSize size, std::optional<TimeRange> visible = std::nullopt) const = 0;
    // The times the time axis spans when the whole figure is shown.
    virtual TimeRange FullRange() const = 0;
    // The plot area whose horizontal axis is the time axis, in a figure of
    // `size`: from its left to its right edge the axis runs from the first
    // to the last time shown.
    virtual QRect TimePlot(QSize size) const = 0;
    // What the figure shows, as the title of an SVG or PDF file.
    virtual QString Description() const = 0;

    // The figure as a picture of `size` logical pixels, each made of
    // `pixelRatio` device pixels either way.
    QImage ToImage(QSize size, double pixelRatio = 1.0, std::optional<TimeRange> visible = std::nullopt) const;
    // The figure as the bytes of a file in `format`; none when it could not
    // be drawn (no memory for the picture).
    QByteArray Encode(ImageFormat format, QSize size, std::optional<TimeRange> visible = std::nullopt) const;

protected:
    // Draws a figure's built scene onto `painter`: a white page, smooth lines
    // and text.
    static void RenderScene(QPainter& painter, QGraphicsScene& scene);
};

// Writes the figure to `path` in `format`, atomically: 0, or the OS error
// code with the failed operation ("draw" with ENOMEM, "create", "write",
// "close", "rename").
int SaveFigure(const Figure& figure, const std::string& path, ImageFormat format, QSize size,
               std::string& failedOperation, std::optional<TimeRange> visible = std::nullopt);

} // namespace orvandel

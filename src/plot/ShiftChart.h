// The shift plot: how far a step moved each record's timestamp. INPUT is
// the input of a step that keeps its records one for one (smoothing), each
// OUTPUT a file such a step wrote from it; the figure draws, one colour per
// output, each record's change (new - old, in milliseconds) against its old
// time from INPUT's first record, thinned per pixel column into bands from
// the smallest to the largest change as the interval plot is. So a drift
// that grows over the file shows beside a method that keeps records within
// a flat band. The title gives each output's range and mean of changes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "intervals/IntervalStatistics.h"
#include "intervals/IntervalThinning.h"
#include "plot/Figure.h"
#include "plot/FigureFrame.h"

namespace orvandel {

// Where a shift figure of a size puts its parts: the title and legend, and
// the plot area (its axes' labels lie left of it and `axisBelow` pixels
// under it).
struct ShiftLayout {
    figure::FrameLayout frame;
    QRect plot;
    int axisBelow = 0;
};

class ShiftFigure : public Figure {
public:
    // Each output has as many records as the input, at least one.
    ShiftFigure(PlotFile input, std::vector<PlotFile> outputs);

    const PlotFile& Input() const { return input; }
    size_t OutputCount() const { return outputs.size(); }
    const PlotFile& Output(size_t index) const { return outputs[index]; }
    const ChangeSummary& Summary(size_t index) const { return summaries[index]; }
    QString TitleLine(size_t index) const;

    ShiftLayout Layout(QSize size) const;
    // Each output's bands of changes over the time shown, in microseconds,
    // one per pixel column of the plot (with a point beyond either edge
    // where the input goes on).
    std::vector<std::vector<ColumnBand>> DrawnBands(QSize size, std::optional<TimeRange> visible = std::nullopt) const;

    void Render(QPainter& painter, QSize size, std::optional<TimeRange> visible = std::nullopt) const override;
    TimeRange FullRange() const override;
    QRect TimePlot(QSize size) const override { return Layout(size).plot; }
    QString Description() const override;

private:
    PlotFile input;
    std::vector<PlotFile> outputs;
    std::vector<ChangeSummary> summaries;
};

// Reads the input and the outputs with ReadFileTimestamps. None when a file
// could not be read (the data file layer has said why; every file is still
// read, so that each failure is reported) or when an output's record count
// is not the input's: `mismatches` then has a line for each such output,
// naming both files and both counts. The files are read with ReadPlotFiles.
std::optional<ShiftFigure> LoadShiftFigure(const std::string& inputName, const std::vector<std::string>& outputNames,
                                           std::vector<std::string>& mismatches, const EachPlotFile& eachFile = {});

} // namespace orvandel

// What every figure of the plots shares: its fonts, colours and texts, the
// time axis, and the frame around its panels (a title line per file and a
// legend), laid out so that nothing overlaps from the minimum size on,
// whatever the number of files.
//
// The frame: at the top, a title line per file in the file's colour; when
// there are more files than lines the height allows, the last line says
// "… and N more" instead. Texts too wide are cut short with "…". The
// legend follows below the title in rows; when its entries need more rows
// than the height allows, a wide figure puts it beside the panels, one
// entry a row, and a narrow one cuts it short with "… and N more". A file
// whose title line is shown needs no legend entry: the line is in its
// colour. What is left is the panels' area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include "intervals/IntervalThinning.h"

class QAbstractAxis;
class QAbstractSeries;
class QAreaSeries;
class QChart;
class QGraphicsScene;
class QGraphicsSimpleTextItem;

namespace orvandel::figure {

// Colours of the files in order (a palette that colour-blind readers can
// tell apart), then again from the start.
QColor FileColour(size_t index);
inline const QColor TextColour(0x22, 0x22, 0x22);
inline const QColor GridColour(0xdd, 0xdd, 0xdd);
inline const QColor MinorGridColour(0xf0, 0xf0, 0xf0);
inline const QColor AxisColour(0x88, 0x88, 0x88);

// Sizes in logical pixels.
inline constexpr int Margin = 12;
inline constexpr int LeftMargin = 92;   // y axis labels and title
inline constexpr int RightMargin = 28;  // half of the last x axis label
inline constexpr int LegendRowHeight = 18;

QFont FigureFont(int pixelSize, bool bold = false);
// The width `text` takes in `font`.
int TextWidth(const QFont& font, const QString& text);
// `text` cut short with "…" to fit `width`.
QString Elided(const QFont& font, const QString& text, int width);

// Seconds from `origin` to `time`, for any two timestamps.
double SecondsFrom(int64_t origin, int64_t time);
QString GroupedNumber(int64_t value);
QString Plural(int64_t count, const char* one, const char* many);
// A duration for a title: "42.000 s", "5 min 28.3 s", "9 h 7 min 19 s".
QString DurationText(double seconds);
QString PeriodText(double period);
// A change of a timestamp in microseconds, with its sign and three
// significant digits in a fitting unit: "-1.07 s", "+33.3 ms", "0 µs".
QString ChangeText(double microseconds);
// The last component of a file name as given.
QString ShownName(const std::string& fileName);
// "… and N more".
QString MoreText(size_t count);

void StyleAxis(QAbstractAxis* axis);

// A step of 1, 2 or 5 times a power of ten that divides `span` into about
// `parts` parts, and the printf format of labels at its multiples.
double TickStep(double span, double parts);
QString LabelFormat(double step);

// The base of a logarithmic axis from `low` to `high` on a plot `height`
// pixels tall: 10, or 100, 1000, ... when the labels of every decade would
// crowd each other.
double LogAxisBase(double low, double high, int height);

// The time axis in seconds from the first record. Up to an hour either way
// its labels are seconds; past an hour they are h:mm:ss, with as many
// digits of the second after a point as the ticks need.
bool ClockLabels(double from, double to);
struct TimeTick {
    double seconds = 0.0;
    QString label;
};
// The ticks of a clock axis from `from` to `to` seconds on a plot
// `plotWidth` pixels wide: whole seconds, minutes or hours (1, 2, 5, 10, 15
// or 30 of them, then 1, 2, 3, 6 or 12 hours, then days), or fractions of a
// second of 1, 2 or 5 times a power of ten.
std::vector<TimeTick> ClockTicks(double from, double to, int plotWidth);
// A time axis from `from` to `to` seconds (widened by half a second either
// way when the two are equal) with labels as above, and the unit its title
// ends with: " (s)" or " (h:mm:ss)".
QAbstractAxis* NewTimeAxis(double from, double to, int plotWidth, const QString& title);
QString TimeUnit(double from, double to);
// "time from the first record of NAME" and the unit, with the name
// shortened in its middle where that is needed to fit `width`.
QString TimeAxisTitle(const QString& name, double from, double to, int width);

// A text item of `scene` at `at`, above the charts.
QGraphicsSimpleTextItem* AddText(QGraphicsScene& scene, const QString& text, const QFont& font,
                                 const QColor& colour, QPointF at);

// Keeps the part of a line through `points` (in order of x) from x = `from`
// to x = `to`: points outside are left out, and the line is cut at both
// ends where it crosses them, along a straight line in the plot (with y on
// a logarithmic axis when `logY`). Pictures without clipping (SVG) then
// draw nothing beyond the axis.
QList<QPointF> ClipLine(const QList<QPointF>& points, double from, double to, bool logY);

// A chart of `scene` over the whole figure of `size`, with no background,
// margins or legend of its own, its plot area at `plotArea`. A figure's
// panels are such charts, one over the other.
QChart* NewChart(QGraphicsScene& scene, QSize size, const QRectF& plotArea);
void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y);
// A file's bands as one area between their lower and upper edges, at
// seconds from `origin` and values times `scale`, cut at the axis from
// `from` to `to` seconds (see ClipLine). Its pen and brush are the caller's.
QAreaSeries* NewBand(const std::vector<ColumnBand>& bands, int64_t origin, double scale, double from, double to,
                     bool logY);

// A legend entry's mark, drawn before its text.
enum class LegendMark { Band, DashedLine, GapBand, None };
struct LegendEntry {
    LegendMark mark = LegendMark::None;
    QColor colour;
    QString text;
};

// A title line: when too wide, the file name it starts with (its first
// `nameLength` characters) is shortened in its middle, as long as the rest
// fits; otherwise the line's end is cut off.
struct TitleLine {
    QString text;
    QColor colour;
    qsizetype nameLength = 0;
};

struct FrameLayout {
    QSize size;               // of the figure, at least the minimum
    int titleFontSize = 15;
    std::vector<QRect> titleLines;
    std::vector<TitleLine> titles;  // as drawn, shortened where needed
    QRect legend;             // around the entries; empty without any
    bool legendBeside = false;
    std::vector<QRect> legendEntries;
    std::vector<LegendEntry> entries;  // as drawn, shortened where needed
    QRect panels;             // what is left for the panels
    bool compact = false;     // a figure under 400 pixels tall
};

// `titles` has a line per file, `fileEntries` an entry per file in the
// same order; `otherEntries` come after the files' in the legend.
FrameLayout LayoutFrame(QSize size, const std::vector<TitleLine>& titles,
                        const std::vector<LegendEntry>& fileEntries, const std::vector<LegendEntry>& otherEntries);
void DrawFrame(QGraphicsScene& scene, const FrameLayout& layout);

} // namespace orvandel::figure

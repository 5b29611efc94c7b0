/*
 * Lays out and draws a figure's frame, made of the title lines and the legend, and supplies the
 * helpers its plot panels use. The helpers cover file colours, fonts, text width and eliding, tick
 * steps, time axes with clock or seconds labels, number and duration text, and clipped line and
 * band series. LayoutFrame turns a figure size, title lines and legend entries into a FrameLayout.
 * DrawFrame then adds that layout's text and legend marks to a scene, and the panels are drawn
 * into layout.panels. The legend is placed in the first arrangement that fits: rows over the
 * plots, rows from margin to margin, a column beside the panels, and finally rows with fewer files
 * named.
 */
#include "plot/FigureFrame.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include "intervals/IntervalStatistics.h"
#include "plot/PlotFormat.h"

namespace orvandel::figure {

namespace {

// FileColour cycles through these six, so the seventh file gets the first colour again.
const QColor FileColours[] = {QColor(0x00, 0x72, 0xb2), QColor(0xd5, 0x5e, 0x00), QColor(0x00, 0x9e, 0x73),
                              QColor(0xcc, 0x79, 0xa7), QColor(0xe6, 0x9f, 0x00), QColor(0x56, 0xb4, 0xe9)};
const QColor GapColour(0xfb, 0xe3, 0xe3);
const QColor GapLineColour(0xe0, 0x90, 0x90);
const QColor PeriodColour(0x33, 0x33, 0x33);

constexpr int LegendFontSize = 12;
constexpr int MarkWidth = 22;
constexpr int MarkGap = 6;         // between a mark and its text
constexpr int EntrySpacing = 16;   // between entries in a row
constexpr int BesideWidth = 220;   // of a legend beside the panels
constexpr int BesideFrom = 800;    // the narrowest figure with a legend beside

int DecimalsOf(double step) {
    // The decimals needed to tell steps apart: a step of 0.05 gives ceil(1.301) = 2. The 1e-9
    // keeps an inexact log10 of 0.1 from rounding 1 up to 2.
    return step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

// A clock axis needs microseconds that fit 64 bits.
constexpr double ClockLimit = 9e12;

// A step of whole seconds, minutes, hours or days, or of a fraction of a
// second, that divides `span` into about `parts` parts.
double ClockStep(double span, double parts) {
    const double raw = span / std::max(parts, 1.0);
    // Below a second per part, steps fall back to the decimal 1-2-5 series.
    if (raw < 1.0) return TickStep(span, parts);
    static const double steps[] = {1,    2,    5,     10,    15,    30,    60,    120,   300,
                                   600,  900,  1800,  3600,  7200,  10800, 21600, 43200, 86400};
    for (double step : steps)
        if (raw <= step) return step;
    // Over a day, steps are whole days in the 1-2-5 series; a raw step of 3 days becomes 5 days.
    return 86400.0 * TickStep(raw / 86400.0, 1.0);
}

// The marks the legend draws before an entry's text.
void DrawMark(QGraphicsScene& scene, const LegendEntry& entry, const QRect& box) {
    // The mark is 22 by 10 pixels, centred vertically in the entry's box.
    const QRectF mark(box.left(), box.center().y() - 5, MarkWidth, 10);
    switch (entry.mark) {
    case LegendMark::Band: {
        QColor fill = entry.colour;
        fill.setAlpha(90);
        // A z-value of 10 draws the mark above scene items left at the default of 0.
        scene.addRect(mark, QPen(entry.colour, 1.4), fill)->setZValue(10);
        break;
    }
    case LegendMark::DashedLine:
        scene.addLine(QLineF(mark.left(), mark.center().y(), mark.right(), mark.center().y()),
                      QPen(entry.colour, 1.4, Qt::DashLine))
            ->setZValue(10);
        break;
    case LegendMark::GapBand:
        scene.addRect(mark, QPen(GapLineColour, 1.0, Qt::DotLine), GapColour)->setZValue(10);
        break;
    case LegendMark::None:
        break;
    }
}

int EntryWidth(const QFont& font, const LegendEntry& entry) {
    const int mark = entry.mark == LegendMark::None ? 0 : MarkWidth + MarkGap;
    return mark + TextWidth(font, entry.text);
}

LegendEntry MoreEntry(size_t count) { return {LegendMark::None, TextColour, MoreText(count)}; }

// The legend's entries: the first `keptFiles` of `files`, "… and N more"
// for the rest, then `others`.
std::vector<LegendEntry> Entries(const std::vector<LegendEntry>& files, size_t keptFiles,
                                 const std::vector<LegendEntry>& others) {
    // keptFiles must not exceed files.size(); "… and N more" is added only when some files are
    // left out.
    std::vector<LegendEntry> entries(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(keptFiles));
    if (keptFiles < files.size()) entries.push_back(MoreEntry(files.size() - keptFiles));
    entries.insert(entries.end(), others.begin(), others.end());
    return entries;
}

// Places `entries` in rows from the top left of `area`; their boxes, one
// per entry, or fewer when they need more than `maxRows` rows.
std::vector<QRect> FlowBoxes(const std::vector<LegendEntry>& entries, QRect area, int maxRows) {
    const QFont font = FigureFont(LegendFontSize);
    std::vector<QRect> boxes;
    int x = area.left(), row = 0;
    for (const LegendEntry& entry : entries) {
        const int width = std::min(EntryWidth(font, entry), area.width());
        // An entry too wide for the rest of a row starts a new one, unless it is already first in
        // its row. Widths are clamped to the area, so an overlong entry takes a row of its own and
        // is elided later by Place.
        if (x > area.left() && x + width > area.left() + area.width()) {
            x = area.left();
            ++row;
        }
        // Stopping early yields fewer boxes than entries; callers take that to mean the entries do
        // not fit.
        if (row >= maxRows) break;
        boxes.emplace_back(x, area.top() + row * LegendRowHeight, width, LegendRowHeight);
        x += width + EntrySpacing;
    }
    return boxes;
}

void Place(FrameLayout& layout, const std::vector<LegendEntry>& entries, const std::vector<QRect>& boxes) {
    const QFont font = FigureFont(LegendFontSize);
    // layout.entries and layout.legendEntries grow together, so the same index pairs an entry with
    // its box, which DrawFrame relies on.
    for (size_t i = 0; i < boxes.size() && i < entries.size(); ++i) {
        LegendEntry entry = entries[i];
        const int mark = entry.mark == LegendMark::None ? 0 : MarkWidth + MarkGap;
        // Each text is elided to its box less the mark, so a clamped entry still ends inside its
        // box.
        entry.text = Elided(font, entry.text, boxes[i].width() - mark);
        layout.entries.push_back(entry);
        layout.legendEntries.push_back(boxes[i]);
    }
}

// Lays the entries out in rows from the top left of `area`, at most
// `maxRows` of them: every entry when they fit; otherwise as many files as
// fit, "… and N more" and the other entries. False when not even that fits.
bool FlowLegend(FrameLayout& layout, const std::vector<LegendEntry>& files, const std::vector<LegendEntry>& others,
                QRect area, int maxRows) {
    // Tries kept = files.size() first, with no "… and N more", then one file fewer each time down
    // to 0. With 5 files, that is 5, 4, 3, 2, 1, 0.
    for (size_t kept = files.size() + 1; kept-- > 0;) {
        const std::vector<LegendEntry> entries = Entries(files, kept, others);
        const std::vector<QRect> boxes = FlowBoxes(entries, area, maxRows);
        if (boxes.size() == entries.size()) {
            Place(layout, entries, boxes);
            return true;
        }
    }
    return false;
}

// One entry a row in a column of `area`: the files, as many as fit with
// "… and N more" for the rest, then the other entries.
void ColumnLegend(FrameLayout& layout, const std::vector<LegendEntry>& files, const std::vector<LegendEntry>& others,
                  QRect area) {
    const QFont font = FigureFont(LegendFontSize);
    // At least one row, however short the area.
    const auto rows = static_cast<size_t>(std::max(area.height() / LegendRowHeight, 1));
    // The files get the rows left over after the other entries, but never fewer than one.
    const size_t fileRows = rows > others.size() ? rows - others.size() : 1;
    // When the files overflow, their last row goes to "… and N more". For an area of 10 rows, 3
    // other entries and 12 files, that gives 6 files, the "more" line and 3 others.
    const size_t keptFiles = files.size() <= fileRows ? files.size() : fileRows - 1;
    const std::vector<LegendEntry> entries = Entries(files, keptFiles, others);
    std::vector<QRect> boxes;
    // Entries beyond the rows that fit get no box, and Place drops them.
    for (size_t i = 0; i < entries.size() && i < rows; ++i)
        boxes.emplace_back(area.left(), area.top() + static_cast<int>(i) * LegendRowHeight,
                           std::min(EntryWidth(font, entries[i]), area.width()), LegendRowHeight);
    Place(layout, entries, boxes);
}

QString FittedTitle(const QFont& font, const TitleLine& line, int width) {
    // The text after nameLength is kept whole, and only the name part is shortened in the middle.
    // Elision of the whole line from the right is used only when the name would be narrower than
    // 60 pixels or still does not fit.
    if (TextWidth(font, line.text) <= width) return line.text;
    constexpr int ShortestName = 60;
    const QString rest = line.text.mid(line.nameLength);
    const int nameWidth = width - TextWidth(font, rest);
    if (line.nameLength > 0 && nameWidth >= ShortestName) {
        const QString name =
            QFontMetrics(font).elidedText(line.text.left(line.nameLength), Qt::ElideMiddle, nameWidth - 1);
        if (TextWidth(font, name + rest) <= width) return name + rest;
    }
    return Elided(font, line.text, width);
}

QRect Bounds(const std::vector<QRect>& boxes) {
    QRect bounds;
    // Uniting with an empty QRect gives the other box, so the result is the smallest rectangle
    // around all boxes, and an empty rectangle when there are none.
    for (const QRect& box : boxes) bounds = bounds.united(box);
    return bounds;
}

} // namespace

QColor FileColour(size_t index) { return FileColours[index % std::size(FileColours)]; }

double TickStep(double span, double parts) {
    // A zero, negative, NaN or infinite span gives 1.
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    const double raw = span / std::max(parts, 1.0);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The smallest of 1, 2, 5 or 10 times a power of ten that is at least the raw step. A span of
    // 7 in 3 parts gives a raw step of 2.33, so the step is 5.
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power) return factor * power;
    return 10.0 * power;
}

// Builds a printf-style format: a step of 0.05 gives "%.2f", and a step of 10 gives "%.0f".
QString LabelFormat(double step) { return QStringLiteral("%.%1f").arg(DecimalsOf(step)); }

QFont FigureFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

int TextWidth(const QFont& font, const QString& text) {
    // The width is rounded up, so text measured to fit never ends up wider than the space allowed
    // for it.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QString Elided(const QFont& font, const QString& text, int width) {
    if (TextWidth(font, text) <= width) return text;
    // Eliding asks for one pixel less than the width, never below 0.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(width - 1, 0));
}

double SecondsFrom(int64_t origin, int64_t time) {
    int64_t difference = 0;
    // The integer difference is exact when it fits in 64 bits. When it would overflow, the
    // difference is taken in doubles, which is less precise but still finite.
    if (!__builtin_sub_overflow(time, origin, &difference)) return static_cast<double>(difference) / 1e6;
    return (static_cast<double>(time) - static_cast<double>(origin)) / 1e6;
}

QString GroupedNumber(int64_t value) {
    // The magnitude is taken by unsigned negation, so the most negative int64 also works.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    QString digits = QString::number(static_cast<qulonglong>(magnitude));
    // A comma is added every three digits from the right: 1234567 becomes "1,234,567". Numbers of
    // three digits or fewer skip the loop.
    for (auto at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString Plural(int64_t count, const char* one, const char* many) {
    return GroupedNumber(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

QString DurationText(double seconds) {
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    seconds = std::fabs(seconds);
    // Under a minute: "12.345 s". Under an hour the seconds keep one decimal; from an hour up they
    // are rounded down to whole seconds, so 3725.4 gives "1 h 2 min 5 s".
    if (seconds < 60.0) return sign + QString::number(seconds, 'f', 3) + QStringLiteral(" s");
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

QString ChangeText(double microseconds) {
    if (microseconds == 0.0 || !std::isfinite(microseconds)) return QStringLiteral("0 \u00b5s");
    const QString sign = microseconds < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
    const double size = std::fabs(microseconds);
    struct Unit {
        double microseconds;
        const char* name;
    };
    static const Unit units[] = {{1e6, "s"}, {1e3, "ms"}, {1.0, "\u00b5s"}};
    // Picks the largest unit with a value of at least 1, with µs as the last resort. 2500 µs gives
    // "+2.50 ms", and 150000 gives "+150 ms".
    for (const Unit& unit : units) {
        const double value = size / unit.microseconds;
        if (value < 1.0 && unit.microseconds > 1.0) continue;
        // Three significant digits; whole microseconds at most.
        int decimals = value >= 100.0 ? 0 : value >= 10.0 ? 1 : 2;
        // Microseconds are shown without decimals, so 0.4 µs rounds to 0 and comes out as "0 µs",
        // without a sign.
        if (unit.microseconds == 1.0) decimals = 0;
        // What rounds to nothing has no sign.
        if (QString::number(value, 'f', decimals).toDouble() == 0.0) return QStringLiteral("0 \u00b5s");
        return sign + QString::number(value, 'f', decimals) + QLatin1Char(' ') + QString::fromUtf8(unit.name);
    }
    return QString();
}

// Only the last part of the path is shown; the folders before it are dropped.
QString ShownName(const std::string& fileName) { return QFileInfo(QString::fromStdString(fileName)).fileName(); }

QString MoreText(size_t count) {
    return QStringLiteral("\u2026 and %1 more").arg(GroupedNumber(static_cast<int64_t>(count)));
}

void StyleAxis(QAbstractAxis* axis) {
    axis->setLabelsFont(FigureFont(12));
    axis->setLabelsColor(TextColour);
    axis->setTitleFont(FigureFont(12));
    axis->setTitleBrush(TextColour);
    axis->setGridLineColor(GridColour);
    axis->setLinePenColor(AxisColour);
    axis->setMinorGridLineColor(MinorGridColour);
}

double LogAxisBase(double low, double high, int height) {
    // Guards against dividing by zero and against a log of values below 1 at the top of the range.
    const double decades = std::log10(std::max(high, 1.0) / std::max(low, 1e-300));
    // A label takes about 16 pixels.
    const double labelsFit = std::max(height / 16.0, 2.0);
    double exponent = 1.0;
    while (decades / exponent + 1.0 > labelsFit && exponent < 8.0) exponent += 1.0;
    return std::pow(10.0, exponent);
}

bool ClockLabels(double from, double to) {
    const double reach = std::max(std::fabs(from), std::fabs(to));
    // Clock labels are used from an hour upward, and only below ClockLimit. 9e12 seconds is 9e18
    // µs, which still fits in an int64.
    return reach >= 3600.0 && reach < ClockLimit;
}

std::vector<TimeTick> ClockTicks(double from, double to, int plotWidth) {
    std::vector<TimeTick> ticks;
    if (!(to > from)) return ticks;
    // Aims for about one tick every 110 pixels of plot width.
    const double step = ClockStep(to - from, plotWidth / 110.0);
    const int digits = std::min(DecimalsOf(step), 6);
    // Ticks on whole multiples of the step, counted in microseconds so that
    // their labels are exact.
    const auto stepMicroseconds = static_cast<int64_t>(std::llround(step * 1e6));
    if (stepMicroseconds <= 0) return ticks;
    // From 3600.3 to 7300 seconds over 440 pixels, the step is 1800 s and the first index is
    // ceil(2.0002) = 3. That gives ticks at 5400 and 7200, and 9000 ends the loop.
    const auto firstIndex = static_cast<int64_t>(std::ceil(from * 1e6 / static_cast<double>(stepMicroseconds)));
    for (int64_t index = firstIndex;; ++index) {
        const int64_t microseconds = index * stepMicroseconds;
        const double seconds = static_cast<double>(microseconds) / 1e6;
        // The small tolerance keeps a tick that falls on `to` despite rounding.
        if (seconds > to + step * 1e-9) break;
        ticks.push_back({seconds, QString::fromStdString(FormatDuration(microseconds, digits))});
    }
    return ticks;
}

QString TimeUnit(double from, double to) {
    // A zero-width range is widened by half a second on each side, as in NewTimeAxis, so the
    // title's unit matches the axis labels.
    if (!(to > from)) {
        from -= 0.5;
        to += 0.5;
    }
    return ClockLabels(from, to) ? QStringLiteral(" (h:mm:ss)") : QStringLiteral(" (s)");
}

QString TimeAxisTitle(const QString& name, double from, double to, int width) {
    const QFont font = FigureFont(12);
    const QString prefix = QStringLiteral("time from the first record of ");
    const QString unit = TimeUnit(from, to);
    if (TextWidth(font, prefix + name + unit) <= width) return prefix + name + unit;
    const QString shortened =
        QFontMetrics(font).elidedText(name, Qt::ElideMiddle, std::max(width - TextWidth(font, prefix + unit) - 1, 0));
    return prefix + shortened + unit;
}

QAbstractAxis* NewTimeAxis(double from, double to, int plotWidth, const QString& title) {
    if (!(to > from)) {
        from -= 0.5;
        to += 0.5;
    }
    if (ClockLabels(from, to)) {
        // Labels of our own at the ticks: a category axis puts each label
        // on the value that ends its category.
        auto* axis = new QCategoryAxis;
        StyleAxis(axis);
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        axis->setRange(from, to);
        const std::vector<TimeTick> ticks = ClockTicks(from, to, plotWidth);
        // Starting just before the first tick makes the first category end on that tick, so its
        // label sits there.
        axis->setStartValue(ticks.empty() ? from : std::min(from, ticks.front().seconds - (to - from) * 1e-6));
        for (const TimeTick& tick : ticks) axis->append(tick.label, tick.seconds);
        axis->setTitleText(title);
        return axis;
    }
    auto* axis = new QValueAxis;
    StyleAxis(axis);
    axis->setRange(from, to);
    const double step = TickStep(to - from, plotWidth / 110.0);
    axis->setTickType(QValueAxis::TicksDynamic);
    // A dynamic tick interval anchored at 0 puts ticks on whole multiples of the step, such as 0,
    // 5, 10.
    axis->setTickAnchor(0.0);
    axis->setTickInterval(step);
    axis->setLabelFormat(LabelFormat(step));
    axis->setTitleText(title);
    return axis;
}

QGraphicsSimpleTextItem* AddText(QGraphicsScene& scene, const QString& text, const QFont& font,
                                 const QColor& colour, QPointF at) {
    QGraphicsSimpleTextItem* item = scene.addSimpleText(text, font);
    item->setBrush(colour);
    item->setPos(at);
    item->setZValue(10);
    return item;
}

QList<QPointF> ClipLine(const QList<QPointF>& points, double from, double to, bool logY) {
    auto cut = [logY](const QPointF& a, const QPointF& b, double x) {
        // Interpolation is linear in x. When logY is set and both ends are positive, it is linear
        // in the log of y instead, so the cut point lies on the straight segment a log axis draws.
        const double f = (x - a.x()) / (b.x() - a.x());
        if (logY && a.y() > 0.0 && b.y() > 0.0)
            return QPointF(x, std::exp(std::log(a.y()) + f * (std::log(b.y()) - std::log(a.y()))));
        return QPointF(x, a.y() + f * (b.y() - a.y()));
    };
    QList<QPointF> clipped;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF& point = points[i];
        const bool inside = point.x() >= from && point.x() <= to;
        if (i > 0) {
            const QPointF& previous = points[i - 1];
            // Cuts are added only where a segment crosses from or to going rightward. For example,
            // (0,0) to (10,10) clipped to 2 to 8 gives (2,2) and (8,8).
            if (previous.x() < from && point.x() > from) clipped.append(cut(previous, point, from));
            if (previous.x() < to && point.x() > to) clipped.append(cut(previous, point, to));
        }
        if (inside) clipped.append(point);
    }
    return clipped;
}

QChart* NewChart(QGraphicsScene& scene, QSize size, const QRectF& plotArea) {
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setBackgroundVisible(false);
    chart->setDropShadowEnabled(false);
    // With no margins and an explicit plot area, the chart's axes line up with the rectangle the
    // caller computed.
    chart->setMargins(QMargins());
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(false);
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    chart->setPlotArea(plotArea);
    return chart;
}

void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    // The series goes into the chart before the axes attach to it, as Qt Charts requires.
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

QAreaSeries* NewBand(const std::vector<ColumnBand>& bands, int64_t origin, double scale, double from, double to,
                     bool logY) {
    QList<QPointF> upper, lower;
    upper.reserve(static_cast<qsizetype>(bands.size()));
    lower.reserve(static_cast<qsizetype>(bands.size()));
    for (const ColumnBand& band : bands) {
        // The upper edge runs through each band's high points and the lower edge through its low
        // points, both multiplied by scale and clipped to from to to.
        upper.append(QPointF(SecondsFrom(origin, band.highTime), static_cast<double>(band.high) * scale));
        lower.append(QPointF(SecondsFrom(origin, band.lowTime), static_cast<double>(band.low) * scale));
    }
    auto* upperSeries = new QLineSeries;
    upperSeries->replace(ClipLine(upper, from, to, logY));
    auto* lowerSeries = new QLineSeries;
    lowerSeries->replace(ClipLine(lower, from, to, logY));
    auto* area = new QAreaSeries(upperSeries, lowerSeries);
    // Once reparented to the area series, the two line series are deleted along with it.
    upperSeries->setParent(area);
    lowerSeries->setParent(area);
    return area;
}

FrameLayout LayoutFrame(QSize figureSize, const std::vector<TitleLine>& titles,
                        const std::vector<LegendEntry>& fileEntries, const std::vector<LegendEntry>& otherEntries) {
    FrameLayout layout;
    const int width = std::max(figureSize.width(), MinimumPlotWidth);
    const int height = std::max(figureSize.height(), MinimumPlotHeight);
    layout.size = QSize(width, height);
    layout.compact = height < 400;
    layout.titleFontSize = layout.compact ? 13 : 15;
    const int lineHeight = layout.compact ? 17 : 20;
    // Title lines allowed: 2 below 400 pixels of height, 3 below 600, otherwise 4.
    const size_t maxLines = height < 400 ? 2 : height < 600 ? 3 : 4;

    // The title: a line per file, or as many as fit and "… and N more".
    const size_t shownFiles = titles.size() <= maxLines ? titles.size() : maxLines - 1;
    std::vector<TitleLine> lines(titles.begin(), titles.begin() + static_cast<std::ptrdiff_t>(shownFiles));
    if (shownFiles < titles.size()) lines.push_back({MoreText(titles.size() - shownFiles), TextColour});
    const QFont titleFont = FigureFont(layout.titleFontSize, true);
    int widest = 0;
    for (const TitleLine& line : lines) widest = std::max(widest, TextWidth(titleFont, line.text));
    // Over the plots when it fits there, otherwise from the margin.
    const bool overPlots = widest <= width - LeftMargin - RightMargin;
    const int titleLeft = overPlots ? LeftMargin : Margin;
    const int titleWidth = width - titleLeft - (overPlots ? RightMargin : Margin);
    for (size_t i = 0; i < lines.size(); ++i) {
        layout.titleLines.emplace_back(titleLeft, Margin + static_cast<int>(i) * lineHeight, titleWidth, lineHeight);
        layout.titles.push_back({FittedTitle(titleFont, lines[i], titleWidth), lines[i].colour});
    }
    const int titleBottom = Margin + static_cast<int>(lines.size()) * lineHeight;

    // The legend: the files without a title line of their own, then the rest.
    std::vector<LegendEntry> files;
    // Only the files folded into "… and N more" appear in the legend, which expects fileEntries to
    // be in the same order as titles.
    if (shownFiles < titles.size())
        files.assign(fileEntries.begin() + static_cast<std::ptrdiff_t>(shownFiles), fileEntries.end());
    int panelsTop = titleBottom + 8;
    int panelsRight = width;
    if (!files.empty() || !otherEntries.empty()) {
        const int maxRows = height < 600 ? 2 : 3;
        const int top = titleBottom + 4;
        // Over the plots; wider, from margin to margin; beside the panels;
        // or with fewer files.
        const QRect overPlots(LeftMargin, top, width - LeftMargin - RightMargin, maxRows * LegendRowHeight);
        const QRect wide(Margin, top, width - 2 * Margin, maxRows * LegendRowHeight);
        // In as few rows as they fit, over the plots rather than wider.
        const std::vector<LegendEntry> all = Entries(files, files.size(), otherEntries);
        bool placed = false;
        // The fewest rows win. For each row count, rows over the plots are tried before rows from
        // margin to margin.
        for (int rows = 1; rows <= maxRows && !placed; ++rows)
            for (const QRect& area : {overPlots, wide})
                if (std::vector<QRect> boxes = FlowBoxes(all, area, rows); boxes.size() == all.size()) {
                    Place(layout, all, boxes);
                    placed = true;
                    break;
                }
        if (!placed && width >= BesideFrom) {
            layout.legendBeside = true;
            // A column 220 pixels wide at the right, running from the panels' top to the bottom
            // margin; the panels then end 8 pixels to its left.
            const QRect column(width - Margin - BesideWidth, panelsTop, BesideWidth, height - Margin - panelsTop);
            ColumnLegend(layout, files, otherEntries, column);
            panelsRight = column.left() - 8;
        } else if (!placed && !FlowLegend(layout, files, otherEntries, overPlots, maxRows)) {
            // If not even fewer files fit in either area, layout.entries stays empty and no legend
            // is drawn.
            FlowLegend(layout, files, otherEntries, wide, maxRows);
        }
        if (!layout.legendEntries.empty() && !layout.legendBeside)
            panelsTop = Bounds(layout.legendEntries).bottom() + 1 + 6;
        layout.legend = Bounds(layout.legendEntries);
    }
    layout.panels = QRect(0, panelsTop, panelsRight, height - panelsTop);
    return layout;
}

void DrawFrame(QGraphicsScene& scene, const FrameLayout& layout) {
    const QFont titleFont = FigureFont(layout.titleFontSize, true);
    // titles and titleLines share their index, as do entries and legendEntries, in the order
    // LayoutFrame built them.
    for (size_t i = 0; i < layout.titles.size(); ++i)
        AddText(scene, layout.titles[i].text, titleFont, layout.titles[i].colour, layout.titleLines[i].topLeft());
    const QFont font = FigureFont(LegendFontSize);
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const LegendEntry& entry = layout.entries[i];
        const QRect& box = layout.legendEntries[i];
        DrawMark(scene, entry, box);
        const int mark = entry.mark == LegendMark::None ? 0 : MarkWidth + MarkGap;
        QGraphicsSimpleTextItem* text = AddText(scene, entry.text, font, TextColour, QPointF());
        // The text is centred vertically in its box, one pixel lower, and starts after the mark.
        text->setPos(box.left() + mark, box.center().y() + 1 - text->boundingRect().height() / 2);
    }
}

} // namespace orvandel::figure

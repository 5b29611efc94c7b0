// The chart window: the interval plot of the chosen input, or of the input
// and the file a complete run wrote last, in a resizable window of its own
// that leaves the main window usable, with "Save Image..." for a PNG, SVG or
// PDF file of what it shows.
//
// The time axis zooms: the wheel zooms in and out around the time under the
// pointer, a left drag zooms to the times it spans (a rubber band shows
// them), a middle drag or a left drag with Shift moves the times shown, and
// Home shows them all again. Each time the times shown change, the figure is
// drawn anew for them (thinned per pixel column of what is shown). Esc and
// Ctrl+W close the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "plot/IntervalChart.h"

class QPushButton;
class QRubberBand;

namespace orvandel {

inline constexpr char SaveImageText[] = "Save Image\u2026";

// Draws the figure over the whole widget, over the times chosen. While the
// widget is being resized the last drawing is shown stretched, and the
// figure is drawn anew at the new size once the size has stayed put for a
// moment (a large file's figure takes a good part of a second).
class IntervalFigureView : public QWidget {
    Q_OBJECT
public:
    IntervalFigureView(const Figure& figure, QWidget* parent);

    // The times shown: all of the figure's until zoomed.
    TimeRange VisibleRange() const { return visible.value_or(figure.FullRange()); }
    // The times shown when zoomed; none when all are shown.
    std::optional<TimeRange> Visible() const { return visible; }
    // The times the picture on screen was drawn for, once drawn.
    std::optional<TimeRange> DrawnRange() const { return drawnRange; }

    // Zooms by `factor` (below 1 zooms in) around the time at pixel column
    // `x` of the view, which stays where it is.
    void ZoomAt(int x, double factor);
    // Shows the times from pixel column `left` to `right` of the view.
    void ZoomTo(int left, int right);
    // Moves the times shown so that they follow the pointer moved by `dx`
    // pixels (to the right: earlier times come into view).
    void PanBy(int dx);
    void ResetZoom();

    // The shortest time span the view zooms to, in microseconds.
    static constexpr int64_t MinimumSpan = 1000;

signals:
    void VisibleRangeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Draw();
    // Shows `first` to `last`, kept within the figure's times and at least
    // MinimumSpan long; all of them when that is as much.
    void Show(long double first, long double last);
    // The time at pixel column `x` of the view when `range` is shown (the
    // first or the last shown beyond the plot).
    long double TimeAt(int x, const TimeRange& range) const;
    // Shows `range` moved by `dx` pixels.
    void Move(const TimeRange& range, int dx);

    enum class Drag { None, Select, Pan };

    const Figure& figure;
    std::optional<TimeRange> visible;
    QPixmap drawn;  // the figure at the size and pixel ratio it was drawn for
    std::optional<TimeRange> drawnRange;
    QTimer redraw;
    QRubberBand* rubberBand = nullptr;
    Drag drag = Drag::None;
    int dragStart = 0;
    TimeRange dragRange;
};

class IntervalChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit IntervalChartWindow(IntervalFigure figure, QWidget* parent = nullptr);

    const IntervalFigure& Figure() const { return figure; }
    IntervalFigureView* View() const { return view; }
    // The size of the figure as the window shows it, and as it is saved.
    QSize FigureSize() const;
    QPushButton* SaveButton() const { return saveButton; }

    // "Save Image...": asks for a .png, .svg or .pdf name and writes the
    // figure at the size and over the times shown; a failure is reported as
    // a message.
    void OnSaveImage();

protected:
    // The name to save the picture under; nothing when the user cancels.
    virtual std::optional<QString> ChooseImageFile();

private:
    IntervalFigure figure;
    IntervalFigureView* view = nullptr;
    QPushButton* saveButton = nullptr;
};

// Reads the files and opens a chart window for them, owned by `owner`;
// nullptr when a file could not be read (the data file layer has said why).
IntervalChartWindow* ShowIntervalChart(QWidget* owner, const std::vector<std::string>& fileNames,
                                       std::optional<double> smoothingPeriod);

} // namespace orvandel

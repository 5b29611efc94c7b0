// The chart window: the interval plot of the chosen input, or of the input
// and the file a complete run wrote last, in a resizable window of its own
// that leaves the main window usable, with "Save Image..." for a PNG or SVG
// picture of what it shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "plot/IntervalChart.h"

class QPushButton;

namespace orvandel {

inline constexpr char SaveImageText[] = "Save Image\u2026";

// Draws the figure over the whole widget. While the widget is being resized
// the last drawing is shown stretched, and the figure is drawn anew at the
// new size once the size has stayed put for a moment (a large file's figure
// takes a good part of a second).
class IntervalFigureView : public QWidget {
    Q_OBJECT
public:
    IntervalFigureView(const IntervalFigure& figure, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Draw();

    const IntervalFigure& figure;
    QPixmap drawn;  // the figure at the size and pixel ratio it was drawn for
    QTimer redraw;
};

class IntervalChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit IntervalChartWindow(IntervalFigure figure, QWidget* parent = nullptr);

    const IntervalFigure& Figure() const { return figure; }
    // The size of the figure as the window shows it, and as it is saved.
    QSize FigureSize() const;
    QPushButton* SaveButton() const { return saveButton; }

    // "Save Image...": asks for a .png or .svg name and writes the figure at
    // the size shown; a failure is reported as a message.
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

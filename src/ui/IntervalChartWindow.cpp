/*
 * Shows a loaded interval figure in a window of its own and lets the user zoom and pan its time
 * axis. The view keeps a pixmap of the figure and draws it again when the pixel ratio or the shown
 * times change. After a resize it waits for the size to settle and meanwhile stretches the old
 * pixmap. Wheel, drags and Home all go through Show, which clamps the times, schedules a repaint
 * and emits VisibleRangeChanged. The window saves the figure through a file dialog, at the view's
 * size and over the times the view shows.
 */
#include "ui/IntervalChartWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/Message.h"

namespace orvandel {

namespace {

// How long the size must stay put before the figure is drawn at it.
constexpr int RedrawDelayMilliseconds = 150;
// The zoom of one step of a mouse wheel, and the drag that selects times
// rather than being a click.
constexpr double WheelStepZoom = 0.8;
constexpr int SmallestSelection = 4;

// ChooseImageFile compares the selected filter against these same strings to pick the default
// suffix, so the dialog's filters and that comparison must use these constants.
const QString PngFilter = QStringLiteral("PNG image (*.png)");
const QString SvgFilter = QStringLiteral("SVG image (*.svg)");
const QString PdfFilter = QStringLiteral("PDF document (*.pdf)");

// Decodes the name with the local file name encoding and keeps only its last path component for
// the window title.
QString ShownName(const std::string& fileName) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(fileName))).fileName();
}

// Time `b` - `a` of two timestamps as a number (exact for any two in
// long double's 64-bit mantissa).
long double Span(int64_t a, int64_t b) {
    return static_cast<long double>(b) - static_cast<long double>(a);
}

} // namespace

// The figure is held by reference, so it must outlive the view; the window passes its own member,
// which is constructed before the view.
IntervalFigureView::IntervalFigureView(const Figure& shown, QWidget* parent) : QWidget(parent), figure(shown) {
    setMinimumSize(MinimumPlotWidth, MinimumPlotHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // paintEvent covers the whole rect with the pixmap, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    redraw.setSingleShot(true);
    redraw.setInterval(RedrawDelayMilliseconds);
    connect(&redraw, &QTimer::timeout, this, [this] {
        Draw();
        update();
    });
}

void IntervalFigureView::Draw() {
    drawn = QPixmap::fromImage(figure.ToImage(size(), devicePixelRatioF(), visible));
    // Recorded so that paintEvent can tell when the shown times have changed since this drawing.
    drawnRange = VisibleRange();
}

void IntervalFigureView::resizeEvent(QResizeEvent*) {
    // Before the first paint there is nothing to stretch, and paintEvent draws anyway. After that,
    // each resize restarts the single-shot timer, so the redraw comes 150 ms after the last
    // resize.
    if (!drawn.isNull()) redraw.start();
}

void IntervalFigureView::paintEvent(QPaintEvent*) {
    // Size is deliberately not checked here: a resized view stretches the old pixmap until the
    // timer fires. A new pixel ratio (another screen) or new times draw at once.
    if (drawn.isNull() || drawn.devicePixelRatio() != devicePixelRatioF() || drawnRange != VisibleRange()) Draw();
    QPainter painter(this);
    painter.drawPixmap(rect(), drawn);
}

long double IntervalFigureView::TimeAt(int x, const TimeRange& range) const {
    const QRect plot = figure.TimePlot(size());
    const long double fraction =
        std::clamp(static_cast<long double>(x - plot.left()) / std::max(plot.width(), 1), 0.0L, 1.0L);
    return static_cast<long double>(range.first) + fraction * Span(range.first, range.last);
}

void IntervalFigureView::Show(long double first, long double last) {
    const TimeRange full = figure.FullRange();
    const long double fullSpan = Span(full.first, full.last);
    long double span = std::max(last - first, static_cast<long double>(MinimumSpan));
    std::optional<TimeRange> shown;
    // When the requested span covers the whole figure, shown stays empty, which means all times
    // are shown.
    if (span < fullSpan) {
        // Around the same middle, within the figure's times.
        const long double middle = (first + last) / 2;
        // Since span < fullSpan here, the lower bound is below the upper, as std::clamp requires.
        // For example, over 0 to 10000 a request of 9500 to 10500 has middle 10000, so first
        // becomes clamp(9500, 0, 9000) = 9000, showing 9000 to 10000.
        first = std::clamp(middle - span / 2, static_cast<long double>(full.first),
                           static_cast<long double>(full.last) - span);
        const auto from = static_cast<int64_t>(std::llroundl(first));
        // The min keeps rounding from going past the figure's last time.
        const auto to = static_cast<int64_t>(std::llroundl(std::min(first + span, static_cast<long double>(full.last))));
        shown = TimeRange{from, to};
    }
    // An unchanged range, such as a pan held against an edge, neither repaints nor emits.
    if (shown == visible) return;
    visible = shown;
    update();
    emit VisibleRangeChanged();
}

void IntervalFigureView::ZoomAt(int x, double factor) {
    const TimeRange range = VisibleRange();
    const long double anchor = TimeAt(x, range);
    // Both distances from the anchor scale by factor, so the anchor keeps its column. For example,
    // over 0 to 1000000 with anchor 250000 and factor 0.8, the result is 50000 to 850000.
    Show(anchor - (anchor - static_cast<long double>(range.first)) * factor,
         anchor + (static_cast<long double>(range.last) - anchor) * factor);
}

void IntervalFigureView::ZoomTo(int left, int right) {
    const TimeRange range = VisibleRange();
    // min and max let a drag to the left zoom like one to the right.
    Show(TimeAt(std::min(left, right), range), TimeAt(std::max(left, right), range));
}

void IntervalFigureView::PanBy(int dx) { Move(VisibleRange(), dx); }

void IntervalFigureView::Move(const TimeRange& range, int dx) {
    // For example, dragging right by 100 px on a 400 px plot that shows 1000000 gives a shift of
    // -250000, bringing earlier times into view.
    const long double shift =
        -static_cast<long double>(dx) / std::max(figure.TimePlot(size()).width(), 1) * Span(range.first, range.last);
    Show(static_cast<long double>(range.first) + shift, static_cast<long double>(range.last) + shift);
}

void IntervalFigureView::ResetZoom() { Show(figure.FullRange().first, figure.FullRange().last); }

void IntervalFigureView::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120 units, so one notch up zooms by 0.8 and one down by 1.25. A purely
    // horizontal scroll has y 0 and is ignored so that the parent can handle it.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0.0) {
        event->ignore();
        return;
    }
    ZoomAt(static_cast<int>(event->position().x()), std::pow(WheelStepZoom, steps));
    event->accept();
}

void IntervalFigureView::mousePressEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    if (event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))) {
        drag = Drag::Pan;
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton) {
        drag = Drag::Select;
        const QRect plot = figure.TimePlot(size());
        rubberBand->setGeometry(QRect(x, plot.top(), 0, plot.height()));
        rubberBand->show();
    } else {
        event->ignore();
        return;
    }
    dragStart = x;
    // Pans are computed from this start range, not from the range of the previous move.
    dragRange = VisibleRange();
    event->accept();
}

void IntervalFigureView::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    if (drag == Drag::Select) {
        const QRect plot = figure.TimePlot(size());
        // Clamping keeps the rubber band inside the plot even when the pointer leaves it.
        const int left = std::clamp(std::min(dragStart, x), plot.left(), plot.right());
        const int right = std::clamp(std::max(dragStart, x), plot.left(), plot.right());
        rubberBand->setGeometry(QRect(left, plot.top(), right - left + 1, plot.height()));
    } else if (drag == Drag::Pan) {
        // From where the drag started, so that moves do not add up errors.
        Move(dragRange, x - dragStart);
    }
    event->accept();
}

void IntervalFigureView::mouseReleaseEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    if (drag == Drag::Select) {
        rubberBand->hide();
        // Drags shorter than SmallestSelection pixels count as clicks and leave the zoom alone.
        if (std::abs(x - dragStart) >= SmallestSelection) ZoomTo(dragStart, x);
    } else if (drag == Drag::Pan) {
        unsetCursor();
    }
    drag = Drag::None;
    event->accept();
}

IntervalChartWindow::IntervalChartWindow(IntervalFigure shown, QWidget* parent)
    : QWidget(parent, Qt::Window), figure(std::move(shown)) {
    // Closing deletes the window, so the pointer ShowIntervalChart returned is no longer valid
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    QStringList names;
    for (size_t i = 0; i < figure.FileCount(); ++i) names << ShownName(figure.File(i).name);
    setWindowTitle(tr("Intervals: %1").arg(names.join(QStringLiteral(", "))));

    view = new IntervalFigureView(figure, this);
    saveButton = new QPushButton(tr(SaveImageText), this);
    saveButton->setAutoDefault(false);
    connect(saveButton, &QPushButton::clicked, this, &IntervalChartWindow::OnSaveImage);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(view, 1);
    layout->addLayout(buttons);
    buttons->setContentsMargins(8, 0, 8, 0);

    // Esc and Ctrl+W both close the window.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Home), this), &QShortcut::activated, view,
            &IntervalFigureView::ResetZoom);

    // The figure at its usual size, unless the screen is smaller.
    QSize wanted(DefaultPlotWidth, DefaultPlotHeight + saveButton->sizeHint().height() + 8);
    // primaryScreen can be null; otherwise the size is capped at 90% of the screen's available
    // area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableSize() * 0.9);
    resize(wanted);
}

// The view's size, not the window's, so that a saved image matches the figure on screen.
QSize IntervalChartWindow::FigureSize() const { return view->size(); }

std::optional<QString> IntervalChartWindow::ChooseImageFile() {
    QFileDialog dialog(this, tr("Save Image"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({PngFilter, SvgFilter, PdfFilter});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // The suffix follows the chosen filter, so a name typed without an extension gets the matching
    // one.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == SvgFilter   ? QStringLiteral("svg")
                                : filter == PdfFilter ? QStringLiteral("pdf")
                                                      : QStringLiteral("png"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

void IntervalChartWindow::OnSaveImage() {
    const std::optional<QString> chosen = ChooseImageFile();
    if (!chosen) return;
    // encodeName is the inverse of the decodeName used for titles and gives the local 8-bit path.
    const std::string path = QFile::encodeName(*chosen).toStdString();
    // The format comes from the name's ending, not from the filter that was selected.
    const std::optional<ImageFormat> format = ImageFormatOf(path);
    if (!format) {
        ShowMessage("The image could not be saved as " + path + ": its name must end in .png, .svg or .pdf.");
        return;
    }
    std::string failedOperation;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A non-zero status is an errno value for strerror, and SaveFigure names the failed step in
    // failedOperation. An empty Visible() saves all times.
    const int status = SaveFigure(figure, path, *format, FigureSize(), failedOperation, view->Visible());
    QApplication::restoreOverrideCursor();
    if (status != 0)
        ShowMessage("The image could not be saved as " + path + " (" + failedOperation + ": " +
                    std::strerror(status) + ").");
}

IntervalChartWindow* ShowIntervalChart(QWidget* owner, const std::vector<std::string>& fileNames,
                                       std::optional<double> smoothingPeriod) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<IntervalFigure> figure = LoadIntervalFigure(fileNames, smoothingPeriod);
    // The cursor is restored before the failure check, so it is not left as a wait cursor when
    // loading fails.
    QApplication::restoreOverrideCursor();
    if (!figure) return nullptr;
    auto* window = new IntervalChartWindow(std::move(*figure), owner);
    window->show();
    return window;
}

} // namespace orvandel

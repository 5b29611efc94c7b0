#include "ui/IntervalChartWindow.h"

#include <cstring>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/Message.h"

namespace orvandel {

namespace {

// How long the size must stay put before the figure is drawn at it.
constexpr int RedrawDelayMilliseconds = 150;

const QString PngFilter = QStringLiteral("PNG image (*.png)");
const QString SvgFilter = QStringLiteral("SVG image (*.svg)");

QString ShownName(const std::string& fileName) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(fileName))).fileName();
}

} // namespace

IntervalFigureView::IntervalFigureView(const IntervalFigure& shown, QWidget* parent)
    : QWidget(parent), figure(shown) {
    setMinimumSize(MinimumPlotWidth, MinimumPlotHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    redraw.setSingleShot(true);
    redraw.setInterval(RedrawDelayMilliseconds);
    connect(&redraw, &QTimer::timeout, this, [this] {
        Draw();
        update();
    });
}

void IntervalFigureView::Draw() { drawn = QPixmap::fromImage(figure.ToImage(size(), devicePixelRatioF())); }

void IntervalFigureView::resizeEvent(QResizeEvent*) {
    if (!drawn.isNull()) redraw.start();
}

void IntervalFigureView::paintEvent(QPaintEvent*) {
    if (drawn.isNull() || drawn.devicePixelRatio() != devicePixelRatioF()) Draw();
    QPainter painter(this);
    painter.drawPixmap(rect(), drawn);
}

IntervalChartWindow::IntervalChartWindow(IntervalFigure shown, QWidget* parent)
    : QWidget(parent, Qt::Window), figure(std::move(shown)) {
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

    // The figure at its usual size, unless the screen is smaller.
    QSize wanted(DefaultPlotWidth, DefaultPlotHeight + saveButton->sizeHint().height() + 8);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableSize() * 0.9);
    resize(wanted);
}

QSize IntervalChartWindow::FigureSize() const { return view->size(); }

std::optional<QString> IntervalChartWindow::ChooseImageFile() {
    QFileDialog dialog(this, tr("Save Image"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({PngFilter, SvgFilter});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == SvgFilter ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

void IntervalChartWindow::OnSaveImage() {
    const std::optional<QString> chosen = ChooseImageFile();
    if (!chosen) return;
    const std::string path = QFile::encodeName(*chosen).toStdString();
    const std::optional<ImageFormat> format = ImageFormatOf(path);
    if (!format) {
        ShowMessage("The image could not be saved as " + path + ": its name must end in .png or .svg.");
        return;
    }
    std::string failedOperation;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int status = SaveFigure(figure, path, *format, FigureSize(), failedOperation);
    QApplication::restoreOverrideCursor();
    if (status != 0)
        ShowMessage("The image could not be saved as " + path + " (" + failedOperation + ": " +
                    std::strerror(status) + ").");
}

IntervalChartWindow* ShowIntervalChart(QWidget* owner, const std::vector<std::string>& fileNames,
                                       std::optional<double> smoothingPeriod) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<IntervalFigure> figure = LoadIntervalFigure(fileNames, smoothingPeriod);
    QApplication::restoreOverrideCursor();
    if (!figure) return nullptr;
    auto* window = new IntervalChartWindow(std::move(*figure), owner);
    window->show();
    return window;
}

} // namespace orvandel

/*
 * Turns a Figure into PNG, SVG or PDF bytes in memory, and saves those bytes through OutputFile.
 * ToImage paints the figure onto a white raster image. The SVG encoder rewrites the generator's
 * text afterwards, setting an exact pixel size and dropping empty groups. SaveFigure reports each
 * failure as an errno and the name of the step that failed. ReadPlotFiles gathers the timestamps
 * of the files to plot, reading every file even after one fails.
 */
#include "plot/Figure.h"

#include "datafile/FileTimestamps.h"

#include <cerrno>

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include "platform/File.h"
#include "platform/OutputFile.h"

namespace orvandel {

namespace {

// Logical pixels to the inch: the CSS pixel of SVG, and the PDF page's.
constexpr int PixelsPerInch = 96;

// An image that could not be made or saved gives empty bytes, which SaveFigure reports as "draw"
// with ENOMEM.
QByteArray EncodePng(const Figure& figure, QSize size, std::optional<TimeRange> visible) {
    const QImage image = figure.ToImage(size, 1.0, visible);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) return {};
    return bytes;
}

QByteArray EncodeSvg(const Figure& figure, QSize size, std::optional<TimeRange> visible) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // A resolution of 96 and a view box equal to the size make one SVG user unit exactly one
    // logical pixel.
    generator.setResolution(PixelsPerInch);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(figure.Description());
    QPainter painter;
    if (!painter.begin(&generator)) return {};
    figure.Render(painter, size, visible);
    // The SVG text is complete only once the painter ends. Only then is it decoded and edited.
    painter.end();
    buffer.close();
    QString text = QString::fromUtf8(bytes);
    // The generator declares the size in millimetres, rounded to six
    // digits; the pixels asked for are exact.
    static const QRegularExpression declaredSize(QStringLiteral("<svg([^>]*) width=\"[^\"]*\" height=\"[^\"]*\""));
    // \1 keeps the svg element's other attributes. A 640 by 480 figure gets width="640px"
    // height="480px".
    text.replace(declaredSize, QStringLiteral("<svg\\1 width=\"%1px\" height=\"%2px\"")
                                   .arg(size.width())
                                   .arg(size.height()));
    // Each item of the scene, drawn or not, leaves a group of painter state
    // behind; for the marks of a large file those groups would be most of
    // the file.
    static const QRegularExpression emptyGroup(QStringLiteral("<g [^>]*>\\s*</g>\\s*"));
    // Only groups with nothing but whitespace inside are removed; groups that hold drawing stay.
    text.remove(emptyGroup);
    return text.toUtf8();
}

QByteArray EncodePdf(const Figure& figure, QSize size, std::optional<TimeRange> visible) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PixelsPerInch);
        // A page of the figure's size, to the nearest point.
        const QSizeF points(size.width() * 72.0 / PixelsPerInch, size.height() * 72.0 / PixelsPerInch);
        writer.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        writer.setTitle(figure.Description());
        writer.setCreator(QStringLiteral("Orvandel"));
        QPainter painter;
        // If the painter cannot start on the writer, empty bytes come back, which callers treat as
        // a drawing failure.
        if (!painter.begin(&writer)) return {};
        figure.Render(painter, size, visible);
        painter.end();
    }
    buffer.close();
    return bytes;
}

} // namespace

QImage Figure::ToImage(QSize size, double pixelRatio, std::optional<TimeRange> visible) const {
    // The buffer has size × pixelRatio device pixels: 400×300 at ratio 2 is 800×600. The device
    // pixel ratio lets Render keep drawing in 400×300 logical units.
    QImage image(size * pixelRatio, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(pixelRatio);
    // RGB32 has no alpha channel, so the white fill is the background wherever Render draws
    // nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    Render(painter, size, visible);
    painter.end();
    return image;
}

QByteArray Figure::Encode(ImageFormat format, QSize size, std::optional<TimeRange> visible) const {
    switch (format) {
    case ImageFormat::Png:
        return EncodePng(*this, size, visible);
    case ImageFormat::Svg:
        return EncodeSvg(*this, size, visible);
    case ImageFormat::Pdf:
        return EncodePdf(*this, size, visible);
    }
    // Reached only for a value outside the enumerators. It returns empty bytes, which callers read
    // as failure.
    return {};
}

int SaveFigure(const Figure& figure, const std::string& path, ImageFormat format, QSize size,
               std::string& failedOperation, std::optional<TimeRange> visible) {
    const QByteArray bytes = figure.Encode(format, size, visible);
    // Empty output from any encoder counts as a drawing failure.
    if (bytes.isEmpty()) {
        failedOperation = "draw";
        return ENOMEM;
    }
    OutputFile file;
    if (int status = file.Create(path); status != 0) {
        failedOperation = "create";
        return status;
    }
    try {
        // A FileException from Write or Commit is followed by Abandon before the status is
        // returned.
        file.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
        file.Commit();
    } catch (const FileException& exception) {
        file.Abandon();
        failedOperation = OperationName(exception.Operation());
        // An exception with no OS error still reports EIO, so a failure never returns 0.
        return exception.OsError() != 0 ? exception.OsError() : EIO;
    }
    return 0;
}

void Figure::RenderScene(QPainter& painter, QGraphicsScene& scene) {
    const QRectF area = scene.sceneRect();
    // save and restore keep the caller's painter state, including its render hints, unchanged
    // after the scene is drawn.
    painter.save();
    painter.fillRect(area, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Source and target are the same rectangle, so the scene is drawn at one scene unit per
    // logical pixel.
    scene.render(&painter, area, area);
    painter.restore();
}

std::optional<std::vector<PlotFile>> ReadPlotFiles(const std::vector<std::string>& names, const EachPlotFile& eachFile) {
    std::vector<PlotFile> files;
    bool allRead = true;
    for (const std::string& name : names) {
        FileTimestamps read;
        bool ok = false;
        // When an eachFile wrapper is given, it decides what surrounds the read, but must call
        // readOne for ok to be set.
        const auto readOne = [&] { ok = ReadFileTimestamps(name, read); };
        if (eachFile)
            eachFile(name, readOne);
        else
            readOne();
        if (!ok) {
            allRead = false;
            continue;
        }
        // After any failure, later files are still read so that they report their errors, but they
        // are no longer kept, because the result will be nullopt.
        if (allRead) files.push_back(PlotFile{name, std::move(read.timestamps)});
    }
    if (!allRead) return std::nullopt;
    return files;
}

} // namespace orvandel

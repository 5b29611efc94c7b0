#include "ui/ProgressWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include "ui/DialogUnits.h"

namespace orvandel {

namespace {

// How long Show waits at most for the window system to put the window on
// screen.
constexpr int ExposeWaitMilliseconds = 500;

} // namespace

ProgressWindow::ProgressWindow(QWidget* owner, QWidget* corner, std::function<void()> onCancel)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      onCancel(std::move(onCancel)) {
    setWindowTitle(tr("Progress Bar"));
    setFont(DialogFont());
    const DialogUnits units(font());
    // The bar as the phase's window always had it, then a row for the file
    // and the Cancel button.
    setFixedSize(units.ToPixels(336, 33));

    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setGeometry(units.ToPixels(0, 0, 336, 14));
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->reset();

    fileLabel = new QLabel(this);
    fileLabel->setObjectName(QStringLiteral("progressFile"));
    fileLabel->setGeometry(units.ToPixels(7, 20, 200, 8));
    fileLabel->setTextFormat(Qt::PlainText);

    cancelButton = new QPushButton(tr(CancelButtonText), this);
    cancelButton->setObjectName(QStringLiteral("progressCancel"));
    cancelButton->setGeometry(units.ToPixels(279, 17, 50, 14));
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &ProgressWindow::RequestCancel);

    // At the top-left corner of the owner's client area, not centred.
    if (!corner) corner = owner;
    if (corner) move(corner->mapToGlobal(QPoint(0, 0)));
}

void ProgressWindow::SetRange(int low, int high) {
    // The range 0 to 0 (an empty file) would turn the bar into a busy
    // indicator; it stays an empty bar instead.
    if (low == 0 && high == 0)
        bar->setRange(0, 1);
    else
        bar->setRange(low, high);
    bar->reset();
    bar->repaint();
}

void ProgressWindow::SetPos(int position) {
    bar->setValue(position);
    bar->repaint();
}

void ProgressWindow::SetFileText(const QString& text) { fileLabel->setText(text); }

void ProgressWindow::ShowNow() {
    show();
    // Only window system events (exposure, painting) are handled here.
    QWindow* handle = windowHandle();
    QElapsedTimer waited;
    waited.start();
    while (handle && !handle->isExposed() && waited.elapsed() < ExposeWaitMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!handle->isExposed()) QThread::msleep(5);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

void ProgressWindow::RequestCancel() {
    if (!cancelButton->isEnabled()) return;
    // Pressed once: the run stops at its next step.
    cancelButton->setEnabled(false);
    if (onCancel) onCancel();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    RequestCancel();
}

ProgressWindowSink::~ProgressWindowSink() = default;

void ProgressWindowSink::Open() {
    window = std::make_unique<ProgressWindow>(owner, corner, onCancel);
    window->SetFileText(fileText);
}

void ProgressWindowSink::SetCaption(const std::string& caption) {
    if (window) window->setWindowTitle(QString::fromStdString(caption));
}

void ProgressWindowSink::SetRange(int32_t low, int32_t high) {
    if (window) window->SetRange(low, high);
}

void ProgressWindowSink::Show() {
    if (window) window->ShowNow();
}

void ProgressWindowSink::SetPos(int32_t position) {
    if (window) window->SetPos(position);
}

void ProgressWindowSink::Close() {
    if (window) window->hide();
    window.reset();
}

void ProgressWindowSink::SetFile(int number, int count) {
    fileText = count > 1 ? QCoreApplication::translate("orvandel::ProgressWindow", "File %1 of %2").arg(number).arg(count)
                         : QString();
    if (window) window->SetFileText(fileText);
}

} // namespace orvandel

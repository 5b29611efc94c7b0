#include "ui/ProgressWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QThread>
#include <QWindow>

#include "ui/DialogUnits.h"

namespace orvandel {

namespace {

// How long Show waits at most for the window system to put the window on
// screen.
constexpr int ExposeWaitMilliseconds = 500;

} // namespace

ProgressWindow::ProgressWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint) {
    setWindowTitle(tr("Progress Bar"));
    setFont(DialogFont());
    const DialogUnits units(font());
    setFixedSize(units.ToPixels(336, 15));

    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setGeometry(units.ToPixels(0, 0, 336, 14));
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->reset();

    // At the top-left corner of the owner's client area, not centred.
    if (owner) move(owner->mapToGlobal(QPoint(0, 0)));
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

void ProgressWindow::ShowNow() {
    show();
    // Only window system events (exposure, painting) are handled here: user
    // input waits until the processing has ended.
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

void ProgressWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

ProgressWindowSink::~ProgressWindowSink() = default;

void ProgressWindowSink::Open() { window = std::make_unique<ProgressWindow>(owner); }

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

void ProgressWindowSink::Close() { window.reset(); }

} // namespace orvandel

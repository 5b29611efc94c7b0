// The progress window of a correction phase: a small window owned by the
// main window, at the top-left corner of its client area, holding only a bar.
// The phase runs on the user interface thread, so the window draws itself at
// once whenever it changes instead of waiting for the event loop.
#pragma once

#include <memory>

#include <QDialog>

#include "platform/Progress.h"

class QProgressBar;

namespace orvandel {

class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* owner);

    QProgressBar* Bar() const { return bar; }
    void SetRange(int low, int high);
    void SetPos(int position);
    // Shows the window and returns once it has been drawn on screen.
    void ShowNow();

protected:
    // A phase cannot be cancelled: the close box and Escape do nothing.
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    QProgressBar* bar;
};

// Shows the progress dialogs of the corrections as progress windows owned by
// `owner`.
class ProgressWindowSink : public ProgressSink {
public:
    explicit ProgressWindowSink(QWidget* owner) : owner(owner) {}
    ~ProgressWindowSink() override;

    void Open() override;
    void SetCaption(const std::string& caption) override;
    void SetRange(int32_t low, int32_t high) override;
    void Show() override;
    void SetPos(int32_t position) override;
    void Close() override;

    // The open window, nullptr when there is none.
    ProgressWindow* Window() const { return window.get(); }

private:
    QWidget* owner;
    std::unique_ptr<ProgressWindow> window;
};

} // namespace orvandel

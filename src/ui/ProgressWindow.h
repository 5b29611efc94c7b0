// The progress window of a correction phase: a small window owned by the
// main window, at the top-left corner of its client area, holding the bar
// and, below it, which file of several is being processed and a Cancel
// button. Cancel, Escape and the close box ask for the run to stop; the
// window stays until the phase has stopped. The window draws itself at once
// whenever it changes, so that it is up to date also while the thread it
// lives on is busy.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>

#include "platform/Progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvandel {

inline constexpr char CancelButtonText[] = "Cancel";

class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    // `corner`: the widget at whose top-left corner the window appears
    // (nullptr: the owner's). `onCancel` is called when the user asks for
    // the run to stop, once.
    ProgressWindow(QWidget* owner, QWidget* corner, std::function<void()> onCancel);

    QProgressBar* Bar() const { return bar; }
    QLabel* FileLabel() const { return fileLabel; }
    QPushButton* CancelButton() const { return cancelButton; }
    void SetRange(int low, int high);
    void SetPos(int position);
    // "File 2 of 5"; empty for a run on one file.
    void SetFileText(const QString& text);
    // Shows the window and returns once it has been drawn on screen.
    void ShowNow();
    // Cancel, Escape and the close box come here.
    void RequestCancel();

protected:
    // The close box asks for the run to stop; the window stays until the
    // phase has stopped.
    void closeEvent(QCloseEvent* event) override;
    void reject() override { RequestCancel(); }

private:
    QProgressBar* bar;
    QLabel* fileLabel;
    QPushButton* cancelButton;
    std::function<void()> onCancel;
};

// Shows the progress dialogs of the corrections as progress windows owned by
// `owner`. Called on the GUI thread only.
class ProgressWindowSink : public ProgressSink {
public:
    // `onCancel`: called when the user presses a window's Cancel, Escape or
    // close box; `corner` as for ProgressWindow.
    explicit ProgressWindowSink(QWidget* owner, std::function<void()> onCancel = {}, QWidget* corner = nullptr)
        : owner(owner), corner(corner), onCancel(std::move(onCancel)) {}
    ~ProgressWindowSink() override;

    void Open() override;
    void SetCaption(const std::string& caption) override;
    void SetRange(int32_t low, int32_t high) override;
    void Show() override;
    void SetPos(int32_t position) override;
    void Close() override;

    // Which file of a run on several the windows name from now on: "File 2
    // of 5"; a count of 1 or less names none.
    void SetFile(int number, int count);

    // The open window, nullptr when there is none.
    ProgressWindow* Window() const { return window.get(); }

private:
    QWidget* owner;
    QWidget* corner;
    std::function<void()> onCancel;
    QString fileText;
    std::unique_ptr<ProgressWindow> window;
};

} // namespace orvandel

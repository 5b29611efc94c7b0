/*
 * Test helpers for driving the main window: a scripted subclass answers prompts from its fields,
 * an application-wide event filter reports progress windows as they show or hide, and a polling
 * timer catches the next modal box. The typed lookups cast a control found by id, giving null when
 * its type differs.
 */
#include "UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

#include "platform/Message.h"

namespace orvandel::test {

std::optional<QString> ScriptedMainDialog::ChooseInputFile() {
    ++fileDialogs;
    // The call is counted even when the queue is empty, and an empty queue reads as a cancel.
    if (answers.empty()) return std::nullopt;
    // An empty entry stands for the dialog being cancelled.
    const bool cancelled = !answers.front().has_value();
    // The path is copied before pop_front, which destroys the front entry.
    const QString path = cancelled ? QString() : *answers.front();
    answers.pop_front();
    if (cancelled) return std::nullopt;
    return path;
}

void ScriptedMainDialog::ShowEndMessage(const EndMessage& message) {
    endMessages.push_back(message);
    ShowMessage(message.heading);
}

bool ScriptedMainDialog::AskCancelOnClose() {
    ++cancelQuestions;
    // When unset, the base class asks with its own box.
    if (cancelOnClose) return *cancelOnClose;
    return MainDialog::AskCancelOnClose();
}

ProgressWindowWatcher::ProgressWindowWatcher(std::function<void(ProgressWindow&, bool)> act) : act(std::move(act)) {
    // The filter sits on the application so every widget's show and hide events pass through it;
    // the destructor removes it.
    QApplication::instance()->installEventFilter(this);
}

ProgressWindowWatcher::~ProgressWindowWatcher() { QApplication::instance()->removeEventFilter(this); }

bool ProgressWindowWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        if (auto* window = qobject_cast<ProgressWindow*>(watched)) act(*window, event->type() == QEvent::Hide);
    // Returning false lets each event go on to its target unchanged.
    return false;
}

QLineEdit* Edit(const MainDialog& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.Control(id)); }
QCheckBox* Check(const MainDialog& dialog, int id) { return qobject_cast<QCheckBox*>(dialog.Control(id)); }
QComboBox* List(const MainDialog& dialog, int id) { return qobject_cast<QComboBox*>(dialog.Control(id)); }
QPushButton* Button(const MainDialog& dialog, int id) {
    return qobject_cast<QPushButton*>(dialog.Control(id));
}

void ChooseFile(ScriptedMainDialog& dialog, const std::string& path) {
    dialog.answers.push_back(QString::fromStdString(path));
    Button(dialog, ControlId::OpenFile)->click();
}

void HandleNextModal(std::function<void(QWidget*)> inspect, bool& seen) {
    seen = false;
    auto* timer = new QTimer(QApplication::instance());
    // Polls every 10 ms until a modal widget is active. `seen` is captured by reference, so the
    // caller's bool must outlive the poll.
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect = std::move(inspect), &seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        // Stopping first means inspect runs once, and deleteLater frees the timer once control
        // returns to the event loop.
        timer->deleteLater();
        inspect(modal);
        seen = true;
        auto* dialog = qobject_cast<QDialog*>(modal);
        // Accepts the dialog only if inspect left it open.
        if (dialog && dialog->isVisible()) dialog->done(QDialog::Accepted);
    });
    timer->start();
}

} // namespace orvandel::test

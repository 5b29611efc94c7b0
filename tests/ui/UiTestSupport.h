// Helpers for the window tests: a main window whose file dialog answers from
// a list, typed access to its controls, and handling of modal boxes.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "ui/MainDialog.h"
#include "ui/ProgressWindow.h"

namespace orvandel::test {

// The file dialog answers with the next entry of `answers` (nothing, as a
// cancel, when the list is empty) and counts how often it was asked; the
// dialogs for several files and for the output folder answer with what is
// set for them. The end message is not shown in a box: its heading goes to
// the message sink, as every other message does, and the whole message is
// kept in `endMessages`. Asked whether to cancel a run on closing, the
// window answers `cancelOnClose` when it is set (the real box otherwise).
class ScriptedMainDialog : public MainDialog {
public:
    std::deque<std::optional<QString>> answers;
    int fileDialogs = 0;
    std::optional<QStringList> severalFiles;
    std::optional<QString> outputFolder;
    std::vector<EndMessage> endMessages;
    std::optional<bool> cancelOnClose;
    int cancelQuestions = 0;

protected:
    std::optional<QString> ChooseInputFile() override;
    std::optional<QStringList> ChooseInputFiles() override { return severalFiles; }
    std::optional<QString> ChooseOutputFolder() override { return outputFolder; }
    void ShowEndMessage(const EndMessage& message) override;
    bool AskCancelOnClose() override;
};

QLineEdit* Edit(const MainDialog& dialog, int id);
QCheckBox* Check(const MainDialog& dialog, int id);
QComboBox* List(const MainDialog& dialog, int id);
QPushButton* Button(const MainDialog& dialog, int id);

// Chooses `path` through "Open .qvt File".
void ChooseFile(ScriptedMainDialog& dialog, const std::string& path);

// Calls `act` with each progress window as it is shown (on the GUI thread,
// while the run's worker waits for it to be shown) and with its caption, and
// when it is closed, with `closed` true, for the lifetime of the object.
class ProgressWindowWatcher : public QObject {
public:
    explicit ProgressWindowWatcher(std::function<void(ProgressWindow& window, bool closed)> act);
    ~ProgressWindowWatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(ProgressWindow&, bool)> act;
};

// Once a modal window is up, calls `inspect` with it and then closes it if
// `inspect` did not.
// Returns at once; the modal window is expected to be opened afterwards.
// Sets `seen` when `inspect` has run.
void HandleNextModal(std::function<void(QWidget*)> inspect, bool& seen);

} // namespace orvandel::test

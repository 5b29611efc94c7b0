// Helpers for the window tests: a main window whose file dialog answers from
// a list, typed access to its controls, and handling of modal boxes.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "ui/MainDialog.h"

namespace orvandel::test {

// The file dialog answers with the next entry of `answers` (nothing, as a
// cancel, when the list is empty) and counts how often it was asked.
class ScriptedMainDialog : public MainDialog {
public:
    std::deque<std::optional<QString>> answers;
    int fileDialogs = 0;

protected:
    std::optional<QString> ChooseInputFile() override;
};

QLineEdit* Edit(const MainDialog& dialog, int id);
QCheckBox* Check(const MainDialog& dialog, int id);
QComboBox* List(const MainDialog& dialog, int id);
QPushButton* Button(const MainDialog& dialog, int id);

// Chooses `path` through "Open .qvt File".
void ChooseFile(ScriptedMainDialog& dialog, const std::string& path);

// Once a modal window is up, calls `inspect` with it and then closes it if
// `inspect` did not.
// Returns at once; the modal window is expected to be opened afterwards.
// Sets `seen` when `inspect` has run.
void HandleNextModal(std::function<void(QWidget*)> inspect, bool& seen);

} // namespace orvandel::test

#include "UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace orvandel::test {

std::optional<QString> ScriptedMainDialog::ChooseInputFile() {
    ++fileDialogs;
    if (answers.empty()) return std::nullopt;
    // An empty entry stands for the dialog being cancelled.
    const bool cancelled = !answers.front().has_value();
    const QString path = cancelled ? QString() : *answers.front();
    answers.pop_front();
    if (cancelled) return std::nullopt;
    return path;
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
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect = std::move(inspect), &seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        inspect(modal);
        seen = true;
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog && dialog->isVisible()) dialog->done(QDialog::Accepted);
    });
    timer->start();
}

} // namespace orvandel::test

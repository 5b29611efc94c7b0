#include "ui/MainApp.h"

#include <QLineEdit>

#include "platform/Message.h"
#include "platform/Progress.h"
#include "ui/AppIcon.h"
#include "ui/MainDialog.h"
#include "ui/MessageBoxSink.h"
#include "ui/ProgressWindow.h"
#include "version/Version.h"

namespace orvandel {

MainApp::MainApp(int& argc, char** argv) : application(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("orvandel"));
    QApplication::setWindowIcon(ApplicationIcon());
    // Ties the window to its desktop entry (and so to its icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANDEL_APP_ID));
}

void ShowCommandLineFile(MainDialog& dialog, const QStringList& arguments) {
    if (arguments.size() < 2) return;
    auto* edit = qobject_cast<QLineEdit*>(dialog.Control(ControlId::InputFileName));
    if (!edit) return;
    // Into the control, then into the fields as "Open .qvt File" leaves it;
    // the other controls still hold their fields' values.
    edit->setText(arguments.at(1));
    dialog.ExchangeData(ExchangeDirection::FromControls);
}

int MainApp::Run() {
    MainDialog dialog;
    ShowCommandLineFile(dialog, QApplication::arguments());
    MessageBoxSink messageBoxes(&dialog);
    ScopedMessageSink messages(messageBoxes);
    ProgressWindowSink progressWindows(&dialog);
    ScopedProgressSink progress(progressWindows);
    // The program ends with the window, whatever its result.
    dialog.exec();
    return 0;
}

} // namespace orvandel

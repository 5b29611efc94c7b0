#include "ui/MainApp.h"

#include "platform/Message.h"
#include "platform/Progress.h"
#include "ui/AppIcon.h"
#include "ui/MainDialog.h"
#include "ui/MessageBoxSink.h"
#include "ui/ProgressWindow.h"

namespace orvandel {

MainApp::MainApp(int& argc, char** argv) : application(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("orvandel"));
    QApplication::setWindowIcon(ApplicationIcon());
}

int MainApp::Run() {
    MainDialog dialog;
    MessageBoxSink messageBoxes(&dialog);
    ScopedMessageSink messages(messageBoxes);
    ProgressWindowSink progressWindows(&dialog);
    ScopedProgressSink progress(progressWindows);
    // The program ends with the window, whatever its result.
    dialog.exec();
    return 0;
}

} // namespace orvandel

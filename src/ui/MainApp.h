// The application: runs the main window until it is closed, with the message
// boxes and progress windows installed as the system's message and progress
// sinks.
#pragma once

#include <QApplication>
#include <QStringList>

namespace orvandel {

class MainDialog;

// Shows the file named on the command line (`orvandel FILE`, as the desktop
// entry starts the window for a chosen file) as the dialog's input file.
// `arguments` are the program's, its name first; without a FILE the dialog
// is left as it is.
void ShowCommandLineFile(MainDialog& dialog, const QStringList& arguments);

class MainApp {
public:
    MainApp(int& argc, char** argv);
    // Runs the main window modally; returns the program's exit code when the
    // window has been closed.
    int Run();

private:
    QApplication application;
};

} // namespace orvandel

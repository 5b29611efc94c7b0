// The application: runs the main window until it is closed, with the message
// boxes and progress windows installed as the system's message and progress
// sinks.
#pragma once

#include <QApplication>

namespace orvandel {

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

// The application: its command line, and the main window run until it is
// closed, with the message boxes installed as the system's message sink and
// the window's settings kept in the user's settings file.
#pragma once

#include <optional>
#include <string>

#include <QApplication>
#include <QStringList>

namespace orvandel {

class MainDialog;

// What the window's command line asks for: `orvandel [--help | --version]
// [FILE]`. Qt's own options (-platform, -style, ...) are Qt's, taken out by
// QApplication before the rest is looked at.
struct WindowCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    std::optional<QString> file;  // with Run
    std::string error;            // with UsageError: the reason
};

// `arguments` are the program's, its name first. --help (or -h) and
// --version win over everything else; an option of ours that is not one of
// them, or a second FILE, is a usage error; "--" ends the options.
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments);

// The text of --help, and the line of --version ("orvandel 2.0.0").
std::string WindowHelpText();
std::string WindowVersionText();
// The one line of a usage error: "orvandel: REASON (see orvandel --help)".
std::string WindowUsageErrorText(const std::string& reason);

// The input named on the command line: shown in the window as if chosen with
// "Open .qvt File"; a file that does not exist is said so, and the window
// starts without it.
void ShowCommandLineFile(MainDialog& dialog, const QString& file);

class MainApp {
public:
    MainApp(int& argc, char** argv);
    // Runs the main window modally, with `file` as its input and its
    // settings from the user's settings file, which it writes back when the
    // window has been closed; returns the program's exit code then.
    int Run(const std::optional<QString>& file);

private:
    QApplication application;
};

} // namespace orvandel

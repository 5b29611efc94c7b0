/*
 * Sets up the Qt application's identity, turns the command line into one action, builds the texts
 * for help, version and usage errors, and runs the main window. ParseWindowCommandLine only
 * classifies the arguments and performs nothing itself. Run loads the saved settings into the
 * dialog before it is shown. It installs message boxes as the message sink for the whole time the
 * window is open, and defers showing the command-line file until the event loop runs. The settings
 * are written back after exec returns.
 */
#include "ui/MainApp.h"

#include <QFile>
#include <QSettings>
#include <QTimer>

#include "platform/Message.h"
#include "platform/Paths.h"
#include "ui/AppIcon.h"
#include "ui/MainDialog.h"
#include "ui/MessageBoxSink.h"
#include "version/Version.h"

namespace orvandel {

namespace {

constexpr char ProgramName[] = "orvandel";

} // namespace

MainApp::MainApp(int& argc, char** argv) : application(argc, argv) {
    // These two names also decide where the default-constructed QSettings in Run reads and writes.
    QApplication::setApplicationName(QStringLiteral("orvandel"));
    QApplication::setOrganizationName(QStringLiteral("orvandel"));
    QApplication::setWindowIcon(ApplicationIcon());
    // Ties the window to its desktop entry (and so to its icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANDEL_APP_ID));
}

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments) {
    WindowCommandLine line;
    std::vector<QString> files;
    std::string unknown;
    bool options = true;
    // Index 0 is the program's name, so the scan starts at 1.
    for (qsizetype k = 1; k < arguments.size(); ++k) {
        const QString& argument = arguments.at(k);
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            line.action = WindowCommandLine::Action::Help;
            return line;
        } else if (options && argument == QLatin1String("--version")) {
            line.action = WindowCommandLine::Action::Version;
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // Only the first unknown option is kept for the message: "-a -b" reports "-a".
            if (unknown.empty()) unknown = argument.toStdString();
        } else {
            files.push_back(argument);
        }
    }
    if (line.action == WindowCommandLine::Action::Version) return line;
    if (!unknown.empty()) {
        line.action = WindowCommandLine::Action::UsageError;
        line.error = "unknown option " + unknown;
    } else if (files.size() > 1) {
        line.action = WindowCommandLine::Action::UsageError;
        line.error = "one FILE at most, " + std::to_string(files.size()) + " given (File > Open Several... takes more)";
    } else if (!files.empty()) {
        line.file = files.front();
    }
    return line;
}

std::string WindowHelpText() {
    return std::string("Usage: ") + ProgramName +
           " [--help | --version] [FILE]\n"
           "\n"
           "The window of Orvandel: corrects video tracker files (.qvt) with the\n"
           "corrections ticked, in their fixed order, each writing a new file.\n"
           "\n"
           "  FILE        the video tracker file to correct, shown as the input\n"
           "  -h, --help  print this help and exit\n"
           "  --version   print the version and exit\n"
           "\n"
           "Qt's options (-platform NAME, -style NAME, ...) are taken as well.\n"
           "The window remembers its settings in $XDG_CONFIG_HOME/orvandel/orvandel.conf\n"
           "(~/.config/orvandel/orvandel.conf); File > Reset Settings sets them back.\n"
           "Exit status: 0, or 2 for a usage error.\n";
}

std::string WindowVersionText() { return std::string(ProgramName) + " " + ORVANDEL_VERSION + "\n"; }

std::string WindowUsageErrorText(const std::string& reason) {
    return std::string(ProgramName) + ": " + reason + " (see " + ProgramName + " --help)\n";
}

void ShowCommandLineFile(MainDialog& dialog, const QString& file) {
    // Existence is tested on the locally encoded name, the same form the dialog stores its file
    // names in.
    if (!InspectPath(QFile::encodeName(file).toStdString()).exists) {
        ShowMessage("Error; " + QFile::encodeName(file).toStdString() + " does not exist.");
        return;
    }
    dialog.SetInputFiles({file});
}

int MainApp::Run(const std::optional<QString>& file) {
    MainDialog dialog;
    QSettings settings;
    dialog.ApplySettings(ReadWindowSettings(settings));
    MessageBoxSink messageBoxes(&dialog);
    // The sink stays installed until Run returns. It covers the deferred file message and every
    // message during exec.
    ScopedMessageSink messages(messageBoxes);
    // The file is shown, or said to be missing, once the window is up.
    if (file) QTimer::singleShot(0, &dialog, [&dialog, &file] { ShowCommandLineFile(dialog, *file); });
    // The program ends with the window, whatever its result.
    dialog.exec();
    // CurrentSettings reads the controls directly, so values typed but never processed are saved
    // too.
    WriteWindowSettings(settings, dialog.CurrentSettings());
    settings.sync();
    return 0;
}

} // namespace orvandel

// The window program: one dialog to choose video tracker files, the
// corrections to run on them and their parameters.
#include <cstdio>
#include <string>

#include <QFile>
#include <QStringList>

#include "platform/Process.h"
#include "ui/MainApp.h"

namespace {

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int k = 0; k < argc; ++k) arguments.push_back(QFile::decodeName(argv[k]));
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    using orvandel::WindowCommandLine;
    orvandel::OpenMissingStandardDescriptors();
    // --help and --version need no display: they are answered before the
    // application starts.
    const WindowCommandLine early = orvandel::ParseWindowCommandLine(ArgumentsOf(argc, argv));
    if (early.action == WindowCommandLine::Action::Help) {
        std::fputs(orvandel::WindowHelpText().c_str(), stdout);
        return 0;
    }
    if (early.action == WindowCommandLine::Action::Version) {
        std::fputs(orvandel::WindowVersionText().c_str(), stdout);
        return 0;
    }
    orvandel::MainApp app(argc, argv);
    // Without Qt's own options, which the application has taken out.
    const WindowCommandLine line = orvandel::ParseWindowCommandLine(QApplication::arguments());
    if (line.action == WindowCommandLine::Action::UsageError) {
        std::fputs(orvandel::WindowUsageErrorText(line.error).c_str(), stderr);
        return 2;
    }
    return app.Run(line.file);
}

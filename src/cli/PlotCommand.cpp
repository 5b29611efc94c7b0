#include "cli/PlotCommand.h"

#include <cstring>
#include <iostream>

#include <QApplication>
#include <QSize>

#include "platform/Message.h"
#include "plot/IntervalChart.h"

namespace orvandel::cli {

namespace {

// The toolkit's own notes (a missing runtime folder, say) are not the
// program's messages; what fails is reported by the program itself.
void KeepToolkitQuiet(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) ShowMessage("orvandel-cli: " + text.toStdString());
}

} // namespace

int RunPlot(const CliArguments& arguments) {
    const PlotArguments& plot = arguments.plot;
    // Drawing needs no display: without a platform chosen, none is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "orvandel-cli";
    char* argv[] = {name, nullptr};
    qInstallMessageHandler(KeepToolkitQuiet);
    QApplication application(argc, argv);

    std::optional<IntervalFigure> figure = LoadIntervalFigure(arguments.files);
    if (!figure) return ExitFailure;
    std::string failedOperation;
    if (int status = SaveFigure(*figure, plot.output, plot.format, QSize(plot.width, plot.height), failedOperation)) {
        ShowMessage("orvandel-cli: " + plot.output + ": cannot write the picture (" + failedOperation + ": " +
                    std::strerror(status) + ")");
        return ExitFailure;
    }
    std::cout << "wrote " << plot.output << "\n";
    return ExitSuccess;
}

} // namespace orvandel::cli

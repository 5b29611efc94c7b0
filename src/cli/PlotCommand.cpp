#include "cli/PlotCommand.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QSize>

#include "cli/CliMessages.h"
#include "platform/Message.h"
#include "report/PathChecks.h"
#include "plot/IntervalChart.h"
#include "plot/ShiftChart.h"

namespace orvandel::cli {

namespace {

// The toolkit's own notes (a missing runtime folder, say) are not the
// program's messages; what fails is reported by the program itself.
void KeepToolkitQuiet(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) ShowMessage("orvandel-cli: " + text.toStdString());
}

// Each file's messages name it, as info's do.
void NameMessages(const std::string& name, const std::function<void()>& read) {
    NamedMessageSink named(*CurrentMessageSink(), name);
    ScopedMessageSink installed(named);
    read();
}

std::unique_ptr<Figure> LoadIntervals(const std::vector<std::string>& files) {
    std::optional<IntervalFigure> figure = LoadIntervalFigure(files, std::nullopt, NameMessages);
    if (!figure) return nullptr;
    return std::make_unique<IntervalFigure>(std::move(*figure));
}

// The first file is INPUT, the others OUTPUTs; an OUTPUT whose record count
// differs from INPUT's gets a line of its own.
std::unique_ptr<Figure> LoadShift(const std::vector<std::string>& files) {
    std::vector<std::string> mismatches;
    std::optional<ShiftFigure> figure =
        LoadShiftFigure(files.front(), std::vector<std::string>(files.begin() + 1, files.end()), mismatches, NameMessages);
    for (const std::string& mismatch : mismatches) ShowMessage("orvandel-cli: plot --shift: " + mismatch);
    if (!figure) return nullptr;
    return std::make_unique<ShiftFigure>(std::move(*figure));
}

} // namespace

int RunPlot(const CliArguments& arguments) {
    const PlotArguments& plot = arguments.plot;
    // The picture may replace no FILE, no device and no folder.
    if (std::optional<std::string> clash = FindWriteClash(arguments.files, {{plot.output, "the picture"}})) {
        ShowMessage("orvandel-cli: " + *clash);
        return ExitUsage;
    }
    // Drawing needs no display: without a platform chosen, none is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "orvandel-cli";
    char* argv[] = {name, nullptr};
    qInstallMessageHandler(KeepToolkitQuiet);
    QApplication application(argc, argv);

    std::unique_ptr<Figure> figure = plot.shift ? LoadShift(arguments.files) : LoadIntervals(arguments.files);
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

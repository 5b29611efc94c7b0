// RunPlot of an orvandel-cli built without Qt Charts.
#include "cli/PlotCommand.h"

#include "platform/Message.h"

namespace orvandel::cli {

int RunPlot(const CliArguments&) {
    ShowMessage("orvandel-cli: plot: this orvandel-cli was built without Qt Charts and cannot draw");
    return ExitFailure;
}

} // namespace orvandel::cli

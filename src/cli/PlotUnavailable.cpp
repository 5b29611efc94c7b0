// RunPlot of an orvandel-cli built without Qt Charts (as the Windows build
// is): the command is not in this build, which a script tells by the usage
// status, 2, from a plot that failed (1).
#include "cli/PlotCommand.h"

#include "platform/Message.h"

namespace orvandel::cli {

int RunPlot(const CliArguments&) {
    ShowMessage("orvandel-cli: plot: this orvandel-cli was built without Qt Charts and cannot draw");
    return ExitUsage;
}

} // namespace orvandel::cli

// orvandel-cli plot: the interval plot of the window's chart, or with
// --shift the shift plot of a step's input and outputs, written as a PNG,
// SVG or PDF file without a display.
#pragma once

#include "cli/CliArguments.h"

namespace orvandel::cli {

// Reads every file and writes the figure to arguments.plot.output; nothing is
// written when a file cannot be read (the data file layer has said why) or,
// with --shift, an OUTPUT's record count is not INPUT's (said on stderr).
// ExitFailure then, or when the picture cannot be written, or when this
// program was built without the plots.
int RunPlot(const CliArguments& arguments);

} // namespace orvandel::cli

// orvandel-cli process: the window's processing chain on each file in turn.
#pragma once

#include <iosfwd>

#include "cli/CliArguments.h"

namespace orvandel::cli {

// Runs the chain on every file of `arguments`, writes a summary (or one JSON
// line) per file to `out`, and returns the exit status: ExitSuccess when
// every file's chain completed, ExitFailure when any ended early.
int RunProcess(const CliArguments& arguments, std::ostream& out);

} // namespace orvandel::cli

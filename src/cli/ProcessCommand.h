// orvandel-cli process: the window's processing chain on each file in turn.
#pragma once

#include <iosfwd>

#include "cli/CliArguments.h"

namespace orvandel::cli {

// Checks every path the call would write, runs the chain on every file of
// `arguments`, writes a summary (or one JSON line) per file to `out` (to
// `err` when the report or the change log goes to `out`), and returns the
// exit status: ExitSuccess when every file's chain completed, ExitFailure
// when any ended early (or, with --strict, gave a warning), ExitUsage when
// a path clashes and nothing was written.
int RunProcess(const CliArguments& arguments, std::ostream& out, std::ostream& err);

} // namespace orvandel::cli

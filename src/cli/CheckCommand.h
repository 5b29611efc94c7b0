// orvandel-cli info --check: what every correction would find in a recording,
// its gaps, and a verdict, from a dry run of the whole chain.
#pragma once

#include <iosfwd>

#include "cli/CliArguments.h"

namespace orvandel::cli {

// Checks every file of `arguments` and shows it on `out`. ExitSuccess when
// every file is clean, ExitFailure when any needs a correction, ExitUsage
// when any could not be checked to the end.
int RunCheck(const CliArguments& arguments, std::ostream& out);

} // namespace orvandel::cli

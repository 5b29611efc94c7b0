// orvandel-cli info: what the data file layer sees in each file.
#pragma once

#include <iosfwd>

#include "cli/CliArguments.h"

namespace orvandel::cli {

// Shows every file of `arguments` on `out`; ExitFailure when any could not be
// opened (the data file layer has said why on stderr).
int RunInfo(const CliArguments& arguments, std::ostream& out);

} // namespace orvandel::cli

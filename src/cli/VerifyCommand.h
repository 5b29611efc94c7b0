// orvandel-cli verify: whether the files that run reports name are still the
// files the runs read and wrote.
#pragma once

#include <iosfwd>

#include "cli/CliArguments.h"

namespace orvandel::cli {

// Prints "OK", "CHANGED" (digest or size differs) or "MISSING" and the name
// of every file the reports name, then a summary line. ExitSuccess when all
// are OK, ExitFailure otherwise, ExitUsage when a REPORT is not a report
// (a line that is not JSON or lacks the keys is named by its number).
int RunVerify(const CliArguments& arguments, std::ostream& out);

} // namespace orvandel::cli

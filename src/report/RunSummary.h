// The summary of one file's run: as text for people, and as one JSON line
// for scripts (`process --json`).
#pragma once

#include <iosfwd>
#include <string>

#include "chain/ProcessingChain.h"

namespace orvandel {

// How a run ended, in words: "complete", "complete (dry run)", "ended early
// in TITLE" (the step that refused or failed), "ended early", "cancelled".
std::string OutcomeText(const RunResult& result, bool dryRun);

// "FILE: complete" (or where it ended), the results of the steps that
// completed, and every file written (or that a dry run would write).
void WriteRunSummary(std::ostream& out, const std::string& fileName, const RunResult& result, bool dryRun);

// Keys: input, complete, dryRun (a dry run only), each completed step's
// results, outputs, wouldWrite (a dry run only), warnings.
void WriteRunJson(std::ostream& out, const std::string& fileName, const RunResult& result, bool dryRun);

} // namespace orvandel

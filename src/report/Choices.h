// What a user chose for a run, as the command line's options and the
// window's controls hold it, and the chain's settings made from it. The
// command line and the window both go through here, so that the same
// choices always give the same run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "chain/ProcessingChain.h"

namespace orvandel {

struct RunChoices {
    bool removeDuplicates = false;
    int32_t maxInterval = 10000;  // microseconds
    int32_t backtrack = 120;
    bool fields = false;
    bool pal = false;  // the field period of PAL; NTSC otherwise
    bool order = false;
    bool smooth = false;
    bool noBinning = false;
    bool retime = false;  // retiming instead of smoothing
    // The frame period smoothing uses instead of calculating one, or the
    // one retiming starts from.
    std::optional<double> framePeriod;
    // Where every output goes; empty: beside the input.
    std::string outputDir;
    bool finalOnly = false;  // write the last video file and the event files only
    bool dryRun = false;     // write nothing

    WriteMode Mode() const {
        return dryRun ? WriteMode::DryRun : finalOnly ? WriteMode::FinalOnly : WriteMode::EveryStep;
    }
};

// The chain's settings for a run of `choices` on `fileName`.
ChainSettings SettingsFor(const RunChoices& choices, const std::string& fileName);

// The choices as a run report lists them, defaults included.
nlohmann::ordered_json SettingsJson(const RunChoices& choices);

} // namespace orvandel

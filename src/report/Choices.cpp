/*
 * Turns a user's RunChoices into the chain's settings and into the settings object a run report
 * lists, so the run and its report read the same values.
 */
#include "report/Choices.h"

#include <nlohmann/json.hpp>

#include "report/Format.h"

namespace orvandel {

ChainSettings SettingsFor(const RunChoices& choices, const std::string& fileName) {
    ChainSettings settings;
    settings.inputFileName = fileName;
    StepParameters& steps = settings.steps;
    // Each step's parameters are set only when the user chose that step; otherwise they are left
    // as ChainSettings has them.
    if (choices.removeDuplicates) steps.duplicates = DuplicatesParameters{choices.maxInterval, choices.backtrack};
    if (choices.fields) steps.fields = FieldsParameters{choices.pal ? FieldStandard::Pal : FieldStandard::Ntsc};
    if (choices.order) steps.order = OrderParameters{};
    // Retiming takes smoothing's place as the last step.
    if (choices.smooth && !choices.retime)
        steps.smoothing =
            SmoothingParameters{choices.noBinning ? SmoothingGrid::Unbinned : SmoothingGrid::Binned, choices.framePeriod};
    // With both retime and smooth on, only retiming is set, taking the same frame period, if any.
    if (choices.retime) steps.retiming = RetimingParameters{choices.framePeriod};
    settings.outputFolder = choices.outputDir;
    settings.writeMode = choices.Mode();
    return settings;
}

nlohmann::ordered_json SettingsJson(const RunChoices& choices) {
    using json = nlohmann::ordered_json;
    return {{"removeDuplicates", choices.removeDuplicates},
            {"maxInterval", choices.maxInterval},
            {"backtrack", choices.backtrack},
            {"fields", choices.fields},
            {"frameRate", choices.pal ? "pal" : "ntsc"},
            {"order", choices.order},
            {"smooth", choices.smooth},
            {"noBinning", choices.noBinning},
            {"retime", choices.retime},
            {"framePeriod", choices.framePeriod ? JsonNumber(*choices.framePeriod) : json(nullptr)},
            {"finalOnly", choices.finalOnly},
            {"dryRun", choices.dryRun},
            {"outputDir", choices.outputDir.empty() ? json(nullptr) : json(choices.outputDir)}};
}

} // namespace orvandel

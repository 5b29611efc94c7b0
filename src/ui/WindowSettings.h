// What the window remembers between sessions, with QSettings: the ticks,
// the parameters, the override's value, the menu's choices (final only,
// retiming, the output folder) and the folder the file dialogs last opened.
// The program keeps them in the user's settings (MainApp.h); the window
// itself reads and writes none, so that tests never touch them.
#pragma once

#include <cstdint>
#include <string>

class QSettings;

namespace orvandel {

struct WindowSettings {
    bool duplicates = false;
    int32_t maxTimeInterval = 10000;
    int32_t backtrackRecords = 120;
    bool fields = false;
    bool pal = false;  // "PAL - 20000"; NTSC otherwise
    bool order = false;
    bool smoothing = false;
    bool withoutBinning = false;
    bool overrideFrameRate = false;
    double overrideFramePeriod = 0.0;  // "Calculated Frame Rate" while the override is on
    bool finalOnly = false;
    bool retime = false;
    std::string outputFolder;  // empty: beside each input
    std::string lastFolder;

    bool operator==(const WindowSettings&) const = default;
};

// The settings stored in `store`; a value missing or of the wrong form
// keeps its default.
WindowSettings ReadWindowSettings(QSettings& store);
void WriteWindowSettings(QSettings& store, const WindowSettings& settings);

} // namespace orvandel

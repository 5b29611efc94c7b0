// The message at the end of a run from the window: how it ended, the files
// written (or kept, when it was cancelled) and their folder, the warnings,
// and with several files each file's outcome.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chain/ProcessingChain.h"

class QWidget;

namespace orvandel {

inline constexpr char ProcessingCompleteMessage[] = "Processing Complete";
inline constexpr char ProcessingCancelledMessage[] = "Processing cancelled";
inline constexpr char OpenFolderButtonText[] = "Open Folder";

// One file of a run, and how its run went.
struct FileRun {
    std::string fileName;
    bool started = false;  // false: the run was cancelled before it
    RunResult result;
};

struct EndMessage {
    // "Processing Complete", "Processing cancelled", or with several files
    // of which some did not complete "Processing ended: 3 of 5 files
    // complete".
    std::string heading;
    // The lines below it: each file's outcome (several files), "Files
    // written in FOLDER:" (or "Files kept in FOLDER:") with the files'
    // names, "Warnings:" with each warning not shown during the run.
    std::string details;
    // The folder of the first files written; empty when none was.
    std::string folder;
    bool warnings = false;  // whether it lists warnings

    // The whole text: the heading, a blank line, the details.
    std::string Text() const { return details.empty() ? heading : heading + "\n\n" + details; }
};

// The end message of `runs`, in the order run; none for a run on one file
// that failed (its messages said why as it ended).
std::optional<EndMessage> EndMessageFor(const std::vector<FileRun>& runs);

// Shows `message` in a modal box owned by `owner`, with "Open Folder"
// (which opens its folder in the desktop's file manager) when it names one,
// and OK. Returns when the box is closed.
void ShowEndMessageBox(QWidget* owner, const EndMessage& message);

} // namespace orvandel

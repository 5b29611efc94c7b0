/*
 * Builds the end-of-run message from each file's result and shows it. EndMessageFor counts
 * complete and cancelled runs to choose the heading, then adds sections to the details through
 * AddSection: each file's outcome (only with several files), the outputs grouped by folder, and
 * the warnings not shown during the run. ShowEndMessageBox turns the message into a modal box
 * whose icon and buttons depend on its heading, warnings and folder.
 */
#include "ui/EndMessage.h"

#include <algorithm>

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "report/RunSummary.h"
#include "ui/MessageBoxSink.h"

namespace orvandel {

namespace {

// The folder part of a path ("." for a bare name), and its last component.
std::string FolderOf(const std::string& path) {
    // Only '/' separates components.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A file at the root, "/a", has "/" as its folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}
std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct FolderFiles {
    std::string folder;
    std::vector<std::string> names;
};

// The files written, by folder, each folder where its first file came.
std::vector<FolderFiles> ByFolder(const std::vector<FileRun>& runs) {
    // Folders are found by a linear search and appended when new: outputs "a/x", "b/y", "a/z" give
    // "a" with x and z, then "b" with y.
    std::vector<FolderFiles> folders;
    for (const FileRun& run : runs)
        for (const std::string& output : run.result.outputs) {
            const std::string folder = FolderOf(output);
            auto at = std::find_if(folders.begin(), folders.end(),
                                   [&](const FolderFiles& f) { return f.folder == folder; });
            if (at == folders.end()) at = folders.insert(folders.end(), FolderFiles{folder, {}});
            at->names.push_back(NameOf(output));
        }
    return folders;
}

void AddSection(std::string& details, const std::string& section) {
    if (section.empty()) return;
    // Sections are parted by a blank line; an empty section adds nothing.
    if (!details.empty()) details += "\n\n";
    details += section;
}

} // namespace

std::optional<EndMessage> EndMessageFor(const std::vector<FileRun>& runs) {
    const bool several = runs.size() > 1;
    size_t complete = 0;
    bool cancelled = false;
    for (const FileRun& run : runs) {
        if (run.started && run.result.Complete()) ++complete;
        // A run that never started counts as cancelled and never as complete.
        if (!run.started || run.result.status == ChainStatus::Cancelled) cancelled = true;
    }
    // An empty list passes this test and gets "Processing Complete" with no details.
    if (!several && !cancelled && complete < runs.size()) return std::nullopt;

    EndMessage message;
    // Cancellation decides the heading even when every started file completed.
    if (cancelled)
        message.heading = ProcessingCancelledMessage;
    else if (complete == runs.size())
        message.heading = ProcessingCompleteMessage;
    else
        message.heading = "Processing ended: " + std::to_string(complete) + " of " + std::to_string(runs.size()) +
                          " files complete";

    if (several) {
        std::string outcomes;
        for (const FileRun& run : runs) {
            if (!outcomes.empty()) outcomes += "\n";
            outcomes += NameOf(run.fileName) + ": " + (run.started ? OutcomeText(run.result, false) : "not processed");
        }
        AddSection(message.details, outcomes);
    }

    const std::vector<FolderFiles> folders = ByFolder(runs);
    for (const FolderFiles& folder : folders) {
        std::string section = std::string(cancelled ? "Files kept in " : "Files written in ") + folder.folder + ":";
        for (const std::string& name : folder.names) section += "\n  " + name;
        AddSection(message.details, section);
    }
    if (folders.empty() && cancelled) AddSection(message.details, "No file was kept.");
    // The Open Folder button opens the first folder listed.
    if (!folders.empty()) message.folder = folders.front().folder;

    std::string warnings;
    for (const FileRun& run : runs)
        for (const Warning& warning : run.result.warnings) {
            // Warnings already shown during the run are left out.
            if (warning.shown) continue;
            warnings += "\n  " + (several ? NameOf(run.fileName) + ": " : std::string()) + warning.message;
        }
    if (!warnings.empty()) {
        AddSection(message.details, "Warnings:" + warnings);
        message.warnings = true;
    }
    return message;
}

void ShowEndMessageBox(QWidget* owner, const EndMessage& message) {
    // Only a complete run without warnings gets the information icon; a complete run with warnings
    // gets the warning icon.
    const bool calm = message.heading == ProcessingCompleteMessage && !message.warnings;
    QMessageBox box(calm ? QMessageBox::Information : QMessageBox::Warning, QString::fromLatin1(MessageBoxTitle),
                    QString::fromLocal8Bit(message.Text()), QMessageBox::Ok, owner);
    // File names are text, not markup.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("endMessage"));
    box.setDefaultButton(QMessageBox::Ok);
    QPushButton* openFolder = nullptr;
    if (!message.folder.empty()) {
        openFolder = box.addButton(QMessageBox::tr(OpenFolderButtonText), QMessageBox::ActionRole);
        openFolder->setObjectName(QStringLiteral("openFolder"));
    }
    box.exec();
    // The folder is turned from local 8-bit bytes back into a QString before the URL is made.
    if (openFolder && box.clickedButton() == openFolder)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(message.folder))));
}

} // namespace orvandel

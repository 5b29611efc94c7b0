// The main window: a menu bar above the template's client area, which holds
// the input file, the corrections to run with their parameters, the results
// of the last run, and "Process File", which runs the processing chain on the
// chosen file or files.
//
// The controls carry their values only to and from the fields below, in
// ExchangeData; a handler reads the controls into the fields first, works on
// the fields, and writes them back to the controls when it is done.
//
// A run goes on a worker thread (WorkerRun.h) while the window keeps
// answering: the progress windows' Cancel, and the close box, which asks
// whether to cancel. The controls and the menu commands that would change the
// run wait until it has ended.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QStringList>

#include "chain/ProcessingChain.h"
#include "report/Choices.h"
#include "ui/EndMessage.h"
#include "ui/WindowSettings.h"
#include "version/Version.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenuBar;
class QPushButton;

namespace orvandel {

// Ids of the controls, in the window's order (which is also the tab order).
namespace ControlId {
inline constexpr int OpenFile = 1000;
inline constexpr int InputFileName = 1001;
inline constexpr int PerformDuplicateRemoval = 1002;
inline constexpr int MaxTimeInterval = 1003;
inline constexpr int BacktrackRecords = 1004;
inline constexpr int DuplicatesFound = 1005;
inline constexpr int ProcessFile = 1006;
inline constexpr int PerformFieldsCorrection = 1008;
inline constexpr int FrameRateList = 1009;
inline constexpr int FieldsCorrected = 1010;
inline constexpr int PerformOrderCorrection = 1011;
inline constexpr int OutOfOrderFound = 1012;
inline constexpr int PerformSmoothing = 1013;
inline constexpr int CalculatedFrameRate = 1014;
inline constexpr int OverrideFrameRate = 1015;
inline constexpr int WithoutBinning = 1016;
} // namespace ControlId

inline constexpr char MainWindowCaption[] = "Orvandel Version " ORVANDEL_CAPTION_VERSION;
// Ends the caption while retiming takes smoothing's place.
inline constexpr char RetimingCaptionSuffix[] = " - Retiming";
// After the name of the field that does not read: "Max Time Interval for
// Detection: please enter an integer."
inline constexpr char EnterIntegerText[] = "please enter an integer.";
inline constexpr char EnterNumberText[] = "please enter a number.";
inline constexpr char OpenFileTitle[] = "Select Vestimark Video Tracker File";
inline constexpr char OpenFilesTitle[] = "Select Vestimark Video Tracker Files";
inline constexpr char OutputFolderTitle[] = "Select Output Folder";
inline constexpr char AboutItemText[] = "&About Orvandel...";
inline constexpr char ShowIntervalsItemText[] = "&Show Intervals\u2026";
inline constexpr char CancelOnCloseQuestion[] = "A file is being processed. Cancel processing and close the window?";

// The commands of the menu bar.
enum class Command {
    Open,           // File > Open... (Ctrl+O)
    OpenSeveral,    // File > Open Several...
    OutputFolder,   // File > Output Folder...
    ResetSettings,  // File > Reset Settings
    Quit,           // File > Quit (Ctrl+Q)
    ProcessFile,    // Run > Process File (Ctrl+R)
    FinalOnly,      // Run > Write Final File Only (a check item)
    Retime,         // Run > Retime Instead of Smoothing (a check item)
    ShowIntervals,  // View > Show Intervals... (Ctrl+I)
    About,          // Help > About Orvandel...
};
inline constexpr size_t CommandCount = 10;

// The values behind the controls. Checkbox fields hold 0 (not ticked),
// 1 (ticked) or 2 (indeterminate).
struct MainDialogFields {
    std::string inputFileName;  // the file's name as the file system has it; the first of several
    // The files chosen with "Open Several...", when more than one; the run
    // processes each in turn.
    std::vector<std::string> inputFileNames;
    int performDuplicateRemoval = 0;
    int32_t maxTimeInterval = 10000;
    int32_t backtrackRecords = 120;
    int32_t duplicatesFound = 0;
    int performFieldsCorrection = 0;
    int32_t fieldsCorrected = 0;
    int performOrderCorrection = 0;
    int32_t outOfOrderFound = 0;
    int performSmoothing = 0;
    double calculatedFrameRate = 0.0;  // a frame period in microseconds
    bool overrideFrameRate = false;
    // The menu's choices.
    bool finalOnly = false;
    bool retime = false;
    std::string outputFolder;  // empty: beside each input
    std::string lastFolder;    // where the file dialogs open
};

enum class ExchangeDirection { ToControls, FromControls };

class ProgressWindowSink;
class WorkerRun;

class MainDialog : public QDialog {
    Q_OBJECT
public:
    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    // Moves the values between the controls and the fields, one control
    // after the other in the window's order. Reading stops at the first
    // control whose text is not a number: its message names the field, the
    // control gets the focus with its text selected, and that field and the
    // ones after it keep their values. True when every value was moved.
    bool ExchangeData(ExchangeDirection direction);

    // "Open .qvt File" and File > Open...: reads the controls, lets the user
    // choose the input file and shows it, with the results cleared.
    void OnOpenFile();
    // File > Open Several...: the same for a list of files.
    void OnOpenSeveral();
    // File > Output Folder...: where every output goes from now on.
    void OnOutputFolder();
    // File > Reset Settings: every choice back to how the window starts.
    void OnResetSettings();
    // "Process File": reads the controls and, when every value reads, runs
    // the chain of ticked corrections on each input file in turn, on a
    // worker thread; then shows the last file's results (cleared when it did
    // not complete) and the end message.
    void OnProcessFile();
    // "Override Frame Rate Value" was clicked.
    void OnOverrideFrameRate();
    // Run > Retime Instead of Smoothing was switched.
    void OnRetime(bool retime);
    // Run > Write Final File Only was switched.
    void OnFinalOnly(bool finalOnly);
    // Shows the about box.
    void OnAbout();
    // "Show Intervals...": opens a chart window with the interval plot of the
    // input file, or, after a complete run on it, of the input and the file
    // the run wrote last; with several files, of each of them.
    void OnShowIntervals();

    // The input: one file, or several (processed in turn). Clears the
    // results, as a file chosen in a file dialog does.
    void SetInputFiles(const QStringList& files);

    // The settings as the controls and the menu show them now (a number
    // that does not read counts with its field's value), and back.
    WindowSettings CurrentSettings() const;
    void ApplySettings(const WindowSettings& settings);

    // Whether a run is going on, and a request to stop it at its next step
    // (the progress window's Cancel).
    bool Running() const { return running; }
    void RequestCancel();

    const MainDialogFields& Fields() const { return fields; }
    // The control with the id `id`; nullptr for an id the window does not have.
    QWidget* Control(int id) const;
    // The template's area, below the menu bar.
    QWidget* ClientArea() const { return client; }
    QMenuBar* MenuBar() const { return menuBar; }
    QAction* Action(Command command) const { return commandActions[static_cast<size_t>(command)]; }
    QAction* AboutAction() const { return Action(Command::About); }
    QAction* ShowIntervalsAction() const { return Action(Command::ShowIntervals); }
    ProgressWindowSink& ProgressWindows() const { return *progressWindows; }
    const QIcon& MainIcon() const { return mainIcon; }

    // The OK command of the dialog (Enter) does nothing.
    void accept() override {}
    // Escape and the close box end the window; during a run they ask
    // whether to cancel it, and the window closes once it has stopped.
    void reject() override;

protected:
    // Asks the user for the input file; nothing when the user cancels.
    virtual std::optional<QString> ChooseInputFile();
    // Asks the user for several input files; nothing when the user cancels.
    virtual std::optional<QStringList> ChooseInputFiles();
    // Asks the user for the output folder; nothing when the user cancels.
    virtual std::optional<QString> ChooseOutputFolder();
    // Shows the message at the end of a run, with "Open Folder" when it
    // names a folder; returns when the user has closed it.
    virtual void ShowEndMessage(const EndMessage& message);
    // Whether the user wants to cancel the run and close the window.
    virtual bool AskCancelOnClose();

    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    void RememberCompleteRun(const std::string& inputFileName, const RunResult& result);
    // The results of the steps that decided, into their fields.
    void StoreResults(const StepParameters& steps, const RunResult& result);
    // The result fields back to 0; "Calculated Frame Rate" only while it is
    // not the override's value.
    void ClearResults();
    void SetFrameRateEditable(bool editable);
    // The caption, the menu's checks and "Without Binning" after the
    // menu's choices changed.
    void ShowChoices();
    // The choices of a run, from the fields and the controls.
    RunChoices Choices() const;
    std::vector<std::string> InputFileNames() const;
    void SetRunning(bool running);
    // Runs `choices` on each file in turn, on the worker.
    void RunFiles(WorkerRun& worker, const RunChoices& choices, std::vector<FileRun>& runs);

    QIcon mainIcon;
    MainDialogFields fields;
    // The corrections, created with the window and reused by every run.
    ProcessingChain chain;
    bool running = false;
    WorkerRun* worker = nullptr;  // the run going on
    bool closeWhenStopped = false;
    // The last run, when it was complete: what "Show Intervals..." draws
    // beside its input.
    struct CompleteRun {
        std::string inputFileName;
        std::string lastFileName;
        std::optional<double> framePeriod;  // the one smoothing used, or retiming fitted
    };
    std::optional<CompleteRun> completeRun;

    QMenuBar* menuBar = nullptr;
    QWidget* client = nullptr;
    std::array<QAction*, CommandCount> commandActions{};
    std::unique_ptr<ProgressWindowSink> progressWindows;

    QPushButton* openFileButton = nullptr;
    QLineEdit* inputFileEdit = nullptr;
    QCheckBox* duplicateRemovalCheck = nullptr;
    QLineEdit* maxTimeIntervalEdit = nullptr;
    QLineEdit* backtrackRecordsEdit = nullptr;
    QLineEdit* duplicatesFoundEdit = nullptr;
    QPushButton* processFileButton = nullptr;
    QCheckBox* fieldsCorrectionCheck = nullptr;
    QComboBox* frameRateList = nullptr;
    QLineEdit* fieldsCorrectedEdit = nullptr;
    QCheckBox* orderCorrectionCheck = nullptr;
    QLineEdit* outOfOrderFoundEdit = nullptr;
    QCheckBox* smoothingCheck = nullptr;
    QLineEdit* frameRateEdit = nullptr;
    QCheckBox* overrideCheck = nullptr;
    QCheckBox* withoutBinningCheck = nullptr;
};

} // namespace orvandel

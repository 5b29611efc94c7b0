// The main window: the input file, the corrections to run with their
// parameters, the results of the last run, and "Process File", which runs the
// processing chain on the chosen file.
//
// The controls carry their values only to and from the fields below, in
// ExchangeData; a handler reads the controls into the fields first, works on
// the fields, and writes them back to the controls when it is done.
#pragma once

#include <optional>
#include <string>

#include <QDialog>
#include <QIcon>

#include "chain/ProcessingChain.h"
#include "report/Choices.h"
#include "version/Version.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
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
inline constexpr char ProcessingCompleteMessage[] = "Processing Complete";
inline constexpr char EnterIntegerMessage[] = "Please enter an integer.";
inline constexpr char EnterNumberMessage[] = "Please enter a number.";
inline constexpr char OpenFileTitle[] = "Select Vestimark Video Tracker File";
inline constexpr char AboutItemText[] = "&About Orvandel...";
inline constexpr char ShowIntervalsItemText[] = "&Show Intervals\u2026";

// The values behind the controls. Checkbox fields hold 0 (not ticked),
// 1 (ticked) or 2 (indeterminate).
struct MainDialogFields {
    std::string inputFileName;  // the file's name as the file system has it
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
};

enum class ExchangeDirection { ToControls, FromControls };

class MainDialog : public QDialog {
    Q_OBJECT
public:
    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    // Moves the values between the controls and the fields, one control
    // after the other in the window's order. Reading stops at the first
    // control whose text is not a number: its message is shown, the control
    // gets the focus with its text selected, and that field and the ones
    // after it keep their values. True when every value was moved.
    bool ExchangeData(ExchangeDirection direction);

    // "Open .qvt File": reads the controls, lets the user choose the input
    // file and shows it.
    void OnOpenFile();
    // "Process File": reads the controls, runs the chain of ticked
    // corrections on the input file and, when every step succeeded, shows
    // the results and "Processing Complete".
    void OnProcessFile();
    // "Override Frame Rate Value" was clicked.
    void OnOverrideFrameRate();
    // Shows the about box.
    void OnAbout();
    // "Show Intervals...": opens a chart window with the interval plot of the
    // input file, or, after a complete run on it, of the input and the file
    // the run wrote last.
    void OnShowIntervals();

    const MainDialogFields& Fields() const { return fields; }
    // The control with the id `id`; nullptr for an id the window does not have.
    QWidget* Control(int id) const;
    QAction* AboutAction() const { return aboutAction; }
    QAction* ShowIntervalsAction() const { return showIntervalsAction; }
    const QIcon& MainIcon() const { return mainIcon; }

    // The OK command of the dialog (Enter) does nothing.
    void accept() override {}
    // Escape and the close box end the window, except while a run is going on.
    void reject() override;

protected:
    // Asks the user for the input file; nothing when the user cancels.
    virtual std::optional<QString> ChooseInputFile();

    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void RememberCompleteRun(const std::string& inputFileName, const RunResult& result);
    // The results of the steps that decided, into their fields.
    void StoreResults(const StepParameters& steps, const RunResult& result);
    void SetFrameRateEditable(bool editable);

    QIcon mainIcon;
    MainDialogFields fields;
    // The corrections, created with the window and reused by every run.
    ProcessingChain chain;
    bool running = false;
    // The last run, when it was complete: what "Show Intervals..." draws
    // beside its input.
    struct CompleteRun {
        std::string inputFileName;
        std::string lastFileName;
        std::optional<double> framePeriod;  // the one smoothing used, when it ran
    };
    std::optional<CompleteRun> completeRun;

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
    QAction* aboutAction = nullptr;
    QAction* showIntervalsAction = nullptr;
};

} // namespace orvandel

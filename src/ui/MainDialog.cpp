#include "ui/MainDialog.h"

#include <exception>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/Message.h"
#include "ui/AboutBox.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "ui/IntervalChartWindow.h"
#include "ui/ValueText.h"

namespace orvandel {

namespace {

enum class Kind { Button, Edit, ReadOnlyEdit, GroupBox, CheckBox, Label, DropDown };

// One control of the window: position and size in dialog units. Labels and
// group boxes have no id.
struct ControlSpec {
    int id;
    Kind kind;
    const char* text;
    int x, y, width, height;
};

constexpr int NoId = -1;
constexpr int WindowWidth = 320;
constexpr int WindowHeight = 294;

// In this order: later controls lie above earlier ones, and the controls that
// take input are tab stops in this order.
constexpr ControlSpec Controls[] = {
    {ControlId::OpenFile, Kind::Button, "Open .qvt File", 6, 7, 66, 13},
    {ControlId::InputFileName, Kind::ReadOnlyEdit, "", 75, 7, 237, 12},
    {NoId, Kind::GroupBox, "Duplicate Removal Parameters", 7, 23, 307, 73},
    {ControlId::PerformDuplicateRemoval, Kind::CheckBox, "Perform Duplicate Removal", 12, 35, 102, 12},
    {NoId, Kind::Label, "Max Time Interval for Detection (microseconds)", 41, 49, 152, 8},
    {ControlId::MaxTimeInterval, Kind::Edit, "", 194, 46, 59, 12},
    {NoId, Kind::Label, "Number of Records To Backtrack during search", 41, 62, 152, 8},
    {ControlId::BacktrackRecords, Kind::Edit, "", 194, 59, 59, 12},
    {NoId, Kind::Label, "Number of Duplicate Records Found", 130, 80, 116, 8},
    {ControlId::DuplicatesFound, Kind::ReadOnlyEdit, "", 248, 76, 59, 12},
    {ControlId::ProcessFile, Kind::Button, "Process File", 107, 276, 90, 13},
    {NoId, Kind::GroupBox, "Process Fields Correction Parameters", 7, 98, 307, 66},
    {ControlId::PerformFieldsCorrection, Kind::CheckBox, "Perform Process Fields Correction", 14, 111, 123, 10},
    {ControlId::FrameRateList, Kind::DropDown, "", 75, 124, 96, 69},
    {NoId, Kind::Label, "Frame Rate", 35, 127, 38, 8},
    {ControlId::FieldsCorrected, Kind::ReadOnlyEdit, "", 265, 141, 44, 13},
    {NoId, Kind::Label, "Number of Fields Corrected", 174, 146, 88, 8},
    {NoId, Kind::GroupBox, "Out of Order Record Processing Parameters", 7, 168, 307, 46},
    {ControlId::PerformOrderCorrection, Kind::CheckBox, "Perform Order Correction", 14, 181, 97, 10},
    {ControlId::OutOfOrderFound, Kind::ReadOnlyEdit, "", 265, 193, 44, 13},
    {NoId, Kind::Label, "Number of Out of Order Records Found", 130, 197, 128, 8},
    {NoId, Kind::GroupBox, "Record Smoothing Parameters", 7, 216, 307, 57},
    {ControlId::PerformSmoothing, Kind::CheckBox, "Perform Record Smoothing", 13, 229, 101, 10},
    {ControlId::CalculatedFrameRate, Kind::ReadOnlyEdit, "", 116, 241, 84, 13},
    {NoId, Kind::Label, "Calculated Frame Rate", 37, 245, 74, 8},
    {ControlId::OverrideFrameRate, Kind::CheckBox, "Override Frame Rate Value", 203, 243, 103, 10},
    {ControlId::WithoutBinning, Kind::CheckBox, "Perform Record Smoothing Without Binning", 37, 257, 153, 10},
};

const char* const FrameRateEntries[] = {"NTSC - 16675", "PAL - 20000"};

QString ControlName(int id) { return QStringLiteral("control%1").arg(id); }

// A read-only edit shows the window's background, as a label would, so that
// it does not look like a place to type.
void SetEditReadOnly(QLineEdit* edit, bool readOnly) {
    edit->setReadOnly(readOnly);
    QPalette palette = edit->parentWidget()->palette();
    if (readOnly) palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

void FailOn(QLineEdit* edit, const char* message) {
    ShowMessage(message);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

// The exchanges of the binding kinds; false stops the exchange.
bool ExchangeText(ExchangeDirection direction, QLineEdit* edit, std::string& field) {
    if (direction == ExchangeDirection::ToControls)
        edit->setText(QFile::decodeName(QByteArray::fromStdString(field)));
    else
        field = QFile::encodeName(edit->text()).toStdString();
    return true;
}

bool ExchangeCheck(ExchangeDirection direction, QCheckBox* check, int& field) {
    if (direction == ExchangeDirection::ToControls) {
        if (field < 0 || field > 2) field = 0;
        check->setCheckState(field == 2 ? Qt::PartiallyChecked : field == 1 ? Qt::Checked : Qt::Unchecked);
    } else {
        field = check->checkState() == Qt::Checked ? 1 : 0;
    }
    return true;
}

bool ExchangeInteger(ExchangeDirection direction, QLineEdit* edit, int32_t& field) {
    if (direction == ExchangeDirection::ToControls) {
        edit->setText(QString::fromStdString(FormatInteger(field)));
        return true;
    }
    const std::optional<int32_t> value = ParseInteger(TextOf(edit));
    if (!value) {
        FailOn(edit, EnterIntegerMessage);
        return false;
    }
    field = *value;
    return true;
}

bool ExchangeNumber(ExchangeDirection direction, QLineEdit* edit, double& field) {
    if (direction == ExchangeDirection::ToControls) {
        edit->setText(QString::fromStdString(FormatNumber(field)));
        return true;
    }
    const std::optional<double> value = ParseNumber(TextOf(edit));
    if (!value) {
        FailOn(edit, EnterNumberMessage);
        return false;
    }
    field = *value;
    return true;
}

} // namespace

MainDialog::MainDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainIcon(ApplicationIcon()) {
    setWindowTitle(tr(MainWindowCaption));
    CreateControls();

    ExchangeData(ExchangeDirection::ToControls);

    // Linux gives a window no system menu: the items are on the window's
    // context menu.
    showIntervalsAction = new QAction(tr(ShowIntervalsItemText), this);
    addAction(showIntervalsAction);
    connect(showIntervalsAction, &QAction::triggered, this, &MainDialog::OnShowIntervals);
    aboutAction = new QAction(tr(AboutItemText), this);
    addAction(aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(aboutAction, &QAction::triggered, this, &MainDialog::OnAbout);

    setWindowIcon(mainIcon);

    for (const char* entry : FrameRateEntries) frameRateList->addItem(QString::fromLatin1(entry));
    frameRateList->setCurrentIndex(0);

    connect(openFileButton, &QPushButton::clicked, this, &MainDialog::OnOpenFile);
    connect(processFileButton, &QPushButton::clicked, this, &MainDialog::OnProcessFile);
    connect(overrideCheck, &QCheckBox::clicked, this, &MainDialog::OnOverrideFrameRate);
}

MainDialog::~MainDialog() = default;

void MainDialog::CreateControls() {
    setFont(DialogFont());

    std::vector<QWidget*> created;
    for (const ControlSpec& item : Controls) {
        const QString text = tr(item.text);
        QWidget* control = nullptr;
        switch (item.kind) {
        case Kind::Button: {
            auto* button = new QPushButton(text, this);
            // No button is the default: Enter presses none of them.
            button->setAutoDefault(false);
            control = button;
            break;
        }
        case Kind::Edit:
        case Kind::ReadOnlyEdit: {
            auto* edit = new QLineEdit(this);
            SetEditReadOnly(edit, item.kind == Kind::ReadOnlyEdit);
            control = edit;
            break;
        }
        case Kind::GroupBox:
            control = new QGroupBox(text, this);
            break;
        case Kind::CheckBox:
            control = new QCheckBox(text, this);
            break;
        case Kind::Label: {
            auto* label = new QLabel(text, this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            control = label;
            break;
        }
        case Kind::DropDown: {
            auto* list = new QComboBox(this);
            list->setEditable(false);
            list->setInsertPolicy(QComboBox::InsertAtBottom);
            control = list;
            break;
        }
        }
        if (item.id != NoId) {
            control->setObjectName(ControlName(item.id));
            control->setFocusPolicy(Qt::StrongFocus);
        } else {
            control->setFocusPolicy(Qt::NoFocus);
        }
        created.push_back(control);
    }

    // Every label and checkbox text must fit into its place.
    DialogUnits units(font());
    for (size_t i = 0; i < created.size(); ++i)
        if (Controls[i].kind == Kind::Label || Controls[i].kind == Kind::CheckBox)
            units.WidenToFit(created[i]->sizeHint().width(), Controls[i].width);

    setFixedSize(units.ToPixels(WindowWidth, WindowHeight));
    for (size_t i = 0; i < created.size(); ++i) {
        const ControlSpec& item = Controls[i];
        QRect geometry = units.ToPixels(item.x, item.y, item.width, item.height);
        // The height of a drop-down list includes its open list; closed, it
        // is as high as its text needs.
        if (item.kind == Kind::DropDown) geometry.setHeight(created[i]->sizeHint().height());
        created[i]->setGeometry(geometry);
    }

    openFileButton = qobject_cast<QPushButton*>(Control(ControlId::OpenFile));
    inputFileEdit = qobject_cast<QLineEdit*>(Control(ControlId::InputFileName));
    duplicateRemovalCheck = qobject_cast<QCheckBox*>(Control(ControlId::PerformDuplicateRemoval));
    maxTimeIntervalEdit = qobject_cast<QLineEdit*>(Control(ControlId::MaxTimeInterval));
    backtrackRecordsEdit = qobject_cast<QLineEdit*>(Control(ControlId::BacktrackRecords));
    duplicatesFoundEdit = qobject_cast<QLineEdit*>(Control(ControlId::DuplicatesFound));
    processFileButton = qobject_cast<QPushButton*>(Control(ControlId::ProcessFile));
    fieldsCorrectionCheck = qobject_cast<QCheckBox*>(Control(ControlId::PerformFieldsCorrection));
    frameRateList = qobject_cast<QComboBox*>(Control(ControlId::FrameRateList));
    fieldsCorrectedEdit = qobject_cast<QLineEdit*>(Control(ControlId::FieldsCorrected));
    orderCorrectionCheck = qobject_cast<QCheckBox*>(Control(ControlId::PerformOrderCorrection));
    outOfOrderFoundEdit = qobject_cast<QLineEdit*>(Control(ControlId::OutOfOrderFound));
    smoothingCheck = qobject_cast<QCheckBox*>(Control(ControlId::PerformSmoothing));
    frameRateEdit = qobject_cast<QLineEdit*>(Control(ControlId::CalculatedFrameRate));
    overrideCheck = qobject_cast<QCheckBox*>(Control(ControlId::OverrideFrameRate));
    withoutBinningCheck = qobject_cast<QCheckBox*>(Control(ControlId::WithoutBinning));
}

QWidget* MainDialog::Control(int id) const {
    return findChild<QWidget*>(ControlName(id), Qt::FindDirectChildrenOnly);
}

bool MainDialog::ExchangeData(ExchangeDirection direction) {
    // The controls in the window's order; && stops at the first failure.
    return ExchangeText(direction, inputFileEdit, fields.inputFileName) &&
           ExchangeCheck(direction, duplicateRemovalCheck, fields.performDuplicateRemoval) &&
           ExchangeInteger(direction, maxTimeIntervalEdit, fields.maxTimeInterval) &&
           ExchangeInteger(direction, backtrackRecordsEdit, fields.backtrackRecords) &&
           ExchangeInteger(direction, duplicatesFoundEdit, fields.duplicatesFound) &&
           ExchangeCheck(direction, fieldsCorrectionCheck, fields.performFieldsCorrection) &&
           ExchangeInteger(direction, fieldsCorrectedEdit, fields.fieldsCorrected) &&
           ExchangeCheck(direction, orderCorrectionCheck, fields.performOrderCorrection) &&
           ExchangeInteger(direction, outOfOrderFoundEdit, fields.outOfOrderFound) &&
           ExchangeCheck(direction, smoothingCheck, fields.performSmoothing) &&
           ExchangeNumber(direction, frameRateEdit, fields.calculatedFrameRate);
}

void MainDialog::OnOpenFile() {
    // Values typed since the last exchange reach their fields before the
    // chosen name is shown; a value that does not read keeps its old one.
    ExchangeData(ExchangeDirection::FromControls);
    const std::optional<QString> chosen = ChooseInputFile();
    if (!chosen) return;
    fields.inputFileName = QFile::encodeName(*chosen).toStdString();
    ExchangeData(ExchangeDirection::ToControls);
}

std::optional<QString> MainDialog::ChooseInputFile() {
    QFileDialog dialog(this, tr(OpenFileTitle));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The name is taken as typed: the file need not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({tr("Video Tracker Files (*.qvt)"), tr("Old-Style Vestimark Files (*.dat)"),
                           tr("All Files (*.*)")});
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

void MainDialog::OnProcessFile() {
    // A value that does not read is reported and keeps its old value; the
    // run goes on with the values the fields hold.
    ExchangeData(ExchangeDirection::FromControls);

    RunChoices choices;
    choices.removeDuplicates = fields.performDuplicateRemoval != 0;
    choices.maxInterval = fields.maxTimeInterval;
    choices.backtrack = fields.backtrackRecords;
    choices.fields = fields.performFieldsCorrection != 0;
    // The second entry of the list is PAL; the first, or none, NTSC.
    choices.pal = frameRateList->currentIndex() == 1;
    choices.order = fields.performOrderCorrection != 0;
    choices.smooth = fields.performSmoothing != 0;
    choices.noBinning = withoutBinningCheck->isChecked();
    if (fields.overrideFrameRate) choices.framePeriod = fields.calculatedFrameRate;
    const ChainSettings settings = SettingsFor(choices, fields.inputFileName);

    RunResult result;
    running = true;
    showIntervalsAction->setEnabled(false);
    completeRun.reset();
    try {
        result = chain.Run(settings);
    } catch (const std::exception& error) {
        // The corrections report their own failures; anything that still
        // escapes ends the run like a failed step, after saying what it was.
        result = RunResult{};
        result.status = ChainStatus::Interrupted;
        ShowMessage(std::string("Error; processing stopped: ") + error.what());
    }
    running = false;
    showIntervalsAction->setEnabled(true);

    // The corrections write their results into the fields as they go, also
    // in a step that then fails; only a complete run shows them.
    StoreResults(settings.steps, result);
    if (!result.Complete()) return;
    RememberCompleteRun(settings.inputFileName, result);

    ExchangeData(ExchangeDirection::ToControls);
    ShowMessage(ProcessingCompleteMessage);
}

void MainDialog::StoreResults(const StepParameters& steps, const RunResult& result) {
    // A step's field changes once the step has decided; fields and order
    // correction start their count at 0 when they run at all, and smoothing
    // hands back a period only once it got past its refusals.
    if (steps.fields) fields.fieldsCorrected = 0;
    if (steps.order) fields.outOfOrderFound = 0;
    for (const StepResult& step : result.steps) {
        switch (step.kind) {
        case StepKind::Duplicates: fields.duplicatesFound = step.count; break;
        case StepKind::Fields: fields.fieldsCorrected = step.count; break;
        case StepKind::Order: fields.outOfOrderFound = step.count; break;
        case StepKind::Smoothing:
        case StepKind::Retiming:
            if (step.framePeriod) fields.calculatedFrameRate = *step.framePeriod;
            break;
        }
    }
}

void MainDialog::OnOverrideFrameRate() {
    if (overrideCheck->isChecked()) {
        SetFrameRateEditable(true);
        fields.overrideFrameRate = true;
        return;
    }
    fields.calculatedFrameRate = 0.0;
    fields.overrideFrameRate = false;
    SetFrameRateEditable(false);
    // Every control shows its field again: changes not yet read are dropped.
    ExchangeData(ExchangeDirection::ToControls);
}

void MainDialog::SetFrameRateEditable(bool editable) { SetEditReadOnly(frameRateEdit, !editable); }

void MainDialog::OnAbout() {
    AboutBox box(this);
    box.exec();
}

void MainDialog::RememberCompleteRun(const std::string& inputFileName, const RunResult& result) {
    const bool smoothed = result.Completed(StepKind::Smoothing);
    completeRun = CompleteRun{inputFileName, result.lastFileName,
                              smoothed ? std::optional<double>(fields.calculatedFrameRate) : std::nullopt};
}

void MainDialog::OnShowIntervals() {
    std::vector<std::string> files{fields.inputFileName};
    std::optional<double> framePeriod;
    if (completeRun && completeRun->inputFileName == fields.inputFileName &&
        completeRun->lastFileName != fields.inputFileName) {
        files.push_back(completeRun->lastFileName);
        framePeriod = completeRun->framePeriod;
    }
    ShowIntervalChart(this, files, framePeriod);
}

void MainDialog::reject() {
    if (running) return;
    QDialog::reject();
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace orvandel

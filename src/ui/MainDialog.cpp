/*
 * Builds the main window from a fixed table of controls placed in dialog units, plus a menu bar of
 * commands. ExchangeData copies the `fields` record to or from the editable controls. Most
 * handlers read the controls into fields, change fields, and then show fields in the controls
 * again. OnProcessFile turns fields into RunChoices and runs the chain over each input file inside
 * a WorkerRun with progress windows. It then stores the counts and frame period of the last
 * complete file as results. While `running` is set, the client area and most commands are
 * disabled, and the open, folder, reset, process and interval handlers return early.
 */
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
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include "platform/Message.h"
#include "platform/Paths.h"
#include "ui/AboutBox.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "ui/IntervalChartWindow.h"
#include "ui/MessageBoxSink.h"
#include "ui/ProgressWindow.h"
#include "ui/ValueText.h"
#include "ui/WorkerRun.h"

namespace orvandel {

namespace {

// Edit and ReadOnlyEdit both make a QLineEdit; they differ only in read-only state and palette.
enum class Kind { Button, Edit, ReadOnlyEdit, GroupBox, CheckBox, Label, DropDown };

// One control of the window: position and size in dialog units. Labels and
// group boxes have no id.
struct ControlSpec {
    // A non-NoId id becomes the control's object name through ControlName, which is how Control
    // finds it later.
    int id;
    Kind kind;
    const char* text;
    // These are dialog units, which DialogUnits turns into pixels from the dialog font.
    int x, y, width, height;
};

constexpr int NoId = -1;
// This is the client area's size in dialog units. CreateMenus adds the menu bar's height to make
// the window's height.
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

// Order matters: Choices and CurrentSettings take index 1 as PAL, and ApplySettings selects index
// 1 for pal.
const char* const FrameRateEntries[] = {"NTSC - 16675", "PAL - 20000"};

// An id such as 12 becomes "control12". FailOn relies on the seven-letter prefix to recover the
// id.
QString ControlName(int id) { return QStringLiteral("control%1").arg(id); }

// A read-only edit shows the window's background, as a label would, so that
// it does not look like a place to type.
void SetEditReadOnly(QLineEdit* edit, bool readOnly) {
    edit->setReadOnly(readOnly);
    // The palette is always copied from the parent. Clearing read-only therefore restores the
    // normal base colour instead of keeping the window colour.
    QPalette palette = edit->parentWidget()->palette();
    if (readOnly) palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

// The name a message gives a number field: its label, less the unit.
const char* FieldName(int id) {
    // Any id without a case gives an empty name.
    switch (id) {
    case ControlId::MaxTimeInterval: return "Max Time Interval for Detection";
    case ControlId::BacktrackRecords: return "Number of Records To Backtrack during search";
    case ControlId::DuplicatesFound: return "Number of Duplicate Records Found";
    case ControlId::FieldsCorrected: return "Number of Fields Corrected";
    case ControlId::OutOfOrderFound: return "Number of Out of Order Records Found";
    case ControlId::CalculatedFrameRate: return "Calculated Frame Rate";
    }
    return "";
}

void FailOn(QLineEdit* edit, const char* text) {
    // mid(7) drops the "control" prefix of the object name to get the id back. Focusing and
    // selecting the text lets the user retype at once.
    ShowMessage(std::string(FieldName(edit->objectName().mid(7).toInt())) + ": " + text);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

// The exchanges of the binding kinds; false stops the exchange.
bool ExchangeText(ExchangeDirection direction, QLineEdit* edit, std::string& field) {
    // Both directions go through QFile's local name encoding, like the stored file names.
    if (direction == ExchangeDirection::ToControls)
        edit->setText(QFile::decodeName(QByteArray::fromStdString(field)));
    else
        field = QFile::encodeName(edit->text()).toStdString();
    return true;
}

bool ExchangeCheck(ExchangeDirection direction, QCheckBox* check, int& field) {
    if (direction == ExchangeDirection::ToControls) {
        // An out-of-range stored value is reset to 0 before display; 2 is shown as partially
        // checked.
        if (field < 0 || field > 2) field = 0;
        check->setCheckState(field == 2 ? Qt::PartiallyChecked : field == 1 ? Qt::Checked : Qt::Unchecked);
    } else {
        // Reading back collapses a partial check to 0: only Qt::Checked gives 1.
        field = check->checkState() == Qt::Checked ? 1 : 0;
    }
    return true;
}

bool ExchangeInteger(ExchangeDirection direction, QLineEdit* edit, int32_t& field) {
    if (direction == ExchangeDirection::ToControls) {
        edit->setText(QString::fromStdString(FormatInteger(field)));
        return true;
    }
    // On a parse failure the field keeps its old value, and the false result stops ExchangeData's
    // chain.
    const std::optional<int32_t> value = ParseInteger(TextOf(edit));
    if (!value) {
        FailOn(edit, EnterIntegerText);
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
    // This behaves like ExchangeInteger, with ParseNumber and FormatNumber for the frame period.
    const std::optional<double> value = ParseNumber(TextOf(edit));
    if (!value) {
        FailOn(edit, EnterNumberText);
        return false;
    }
    field = *value;
    return true;
}

QString DecodedName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }
std::string EncodedName(const QString& name) { return QFile::encodeName(name).toStdString(); }

// The folder part of a file's name; empty for a bare name.
std::string FolderOf(const std::string& name) {
    // "/a/b.qvt" gives "/a", "/b.qvt" gives "/", and "b.qvt" gives "".
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : name.substr(0, slash);
}

// What the file name field shows for several files: "5 files: first.qvt, …".
QString SeveralFilesText(const std::vector<std::string>& names) {
    // The list must not be empty; ExchangeData calls this only for more than one name.
    // {"/d/x.qvt", "/d/y.qvt"} gives "2 files: x.qvt, …".
    const std::string& first = names.front();
    const size_t slash = first.rfind('/');
    return QStringLiteral("%1 files: %2, \u2026")
        .arg(names.size())
        .arg(DecodedName(slash == std::string::npos ? first : first.substr(slash + 1)));
}

// A menu command: its text, shortcut and whether it is a check item.
struct MenuItem {
    Command command;
    const char* text;
    // An empty string means no shortcut, as tested in CreateMenus.
    const char* keys;
    bool checkable;
};

constexpr MenuItem Commands[] = {
    {Command::Open, "&Open\u2026", "Ctrl+O", false},
    {Command::OpenSeveral, "Open &Several\u2026", "", false},
    {Command::OutputFolder, "Output &Folder\u2026", "", false},
    {Command::ResetSettings, "&Reset Settings", "", false},
    {Command::Quit, "&Quit", "Ctrl+Q", false},
    {Command::ProcessFile, "&Process File", "Ctrl+R", false},
    {Command::FinalOnly, "Write &Final File Only", "", true},
    {Command::Retime, "&Retime Instead of Smoothing", "", true},
    {Command::ShowIntervals, ShowIntervalsItemText, "Ctrl+I", false},
    {Command::About, AboutItemText, "", false},
};
// Each entry fills the commandActions slot of its own command, so the table must have one entry
// per slot.
static_assert(std::size(Commands) == CommandCount);

} // namespace

MainDialog::MainDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainIcon(ApplicationIcon()) {
    setWindowTitle(tr(MainWindowCaption));
    // Controls must exist first: CreateMenus sizes the bar from client, and the progress sink and
    // ExchangeData use client and the controls.
    CreateControls();
    CreateMenus();
    // Cancel requests from the progress windows come back through RequestCancel. They reach a
    // worker only while a run holds one.
    progressWindows = std::make_unique<ProgressWindowSink>(this, [this] { RequestCancel(); }, client);

    ExchangeData(ExchangeDirection::ToControls);

    // The window's context menu keeps the items a system menu would have.
    addAction(Action(Command::ShowIntervals));
    addAction(Action(Command::About));
    // ActionsContextMenu turns the widget's own actions, added just above, into its context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setWindowIcon(mainIcon);

    // The frame-rate list is not bound by ExchangeData. Its choice lives in the combo box itself
    // and is read from there.
    for (const char* entry : FrameRateEntries) frameRateList->addItem(QString::fromLatin1(entry));
    frameRateList->setCurrentIndex(0);

    connect(openFileButton, &QPushButton::clicked, this, &MainDialog::OnOpenFile);
    connect(processFileButton, &QPushButton::clicked, this, &MainDialog::OnProcessFile);
    connect(overrideCheck, &QCheckBox::clicked, this, &MainDialog::OnOverrideFrameRate);
    // ShowChoices brings the title, the menu check marks, the folder tooltip and the binning check
    // in line with fields.
    ShowChoices();
}

MainDialog::~MainDialog() = default;

void MainDialog::CreateControls() {
    setFont(DialogFont());
    // The template's controls lie in the client area, below the menu bar.
    client = new QWidget(this);
    // Control searches only direct children of client, so every named control must be created with
    // client as its parent.
    client->setObjectName(QStringLiteral("clientArea"));

    // Index for index this parallels Controls; the measuring and placing loops below depend on
    // that.
    std::vector<QWidget*> created;
    for (const ControlSpec& item : Controls) {
        const QString text = tr(item.text);
        QWidget* control = nullptr;
        switch (item.kind) {
        case Kind::Button: {
            auto* button = new QPushButton(text, client);
            // No button is the default: Enter presses none of them.
            button->setAutoDefault(false);
            control = button;
            break;
        }
        case Kind::Edit:
        case Kind::ReadOnlyEdit: {
            auto* edit = new QLineEdit(client);
            SetEditReadOnly(edit, item.kind == Kind::ReadOnlyEdit);
            control = edit;
            break;
        }
        case Kind::GroupBox:
            control = new QGroupBox(text, client);
            break;
        case Kind::CheckBox:
            control = new QCheckBox(text, client);
            break;
        case Kind::Label: {
            auto* label = new QLabel(text, client);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            control = label;
            break;
        }
        case Kind::DropDown: {
            auto* list = new QComboBox(client);
            list->setEditable(false);
            list->setInsertPolicy(QComboBox::InsertAtBottom);
            control = list;
            break;
        }
        }
        if (item.id != NoId) {
            control->setObjectName(ControlName(item.id));
            // Only controls with an id take focus, so labels and group boxes are skipped by Tab.
            control->setFocusPolicy(Qt::StrongFocus);
        } else {
            control->setFocusPolicy(Qt::NoFocus);
        }
        created.push_back(control);
    }

    // Every label and checkbox text must fit into its place.
    DialogUnits units(font());
    // Every text is measured before any control is placed, so the placement below uses the units
    // as the last WidenToFit left them.
    for (size_t i = 0; i < created.size(); ++i)
        if (Controls[i].kind == Kind::Label || Controls[i].kind == Kind::CheckBox)
            units.WidenToFit(created[i]->sizeHint().width(), Controls[i].width);

    client->resize(units.ToPixels(WindowWidth, WindowHeight));
    for (size_t i = 0; i < created.size(); ++i) {
        const ControlSpec& item = Controls[i];
        QRect geometry = units.ToPixels(item.x, item.y, item.width, item.height);
        // The height of a drop-down list includes its open list; closed, it
        // is as high as its text needs.
        if (item.kind == Kind::DropDown) geometry.setHeight(created[i]->sizeHint().height());
        created[i]->setGeometry(geometry);
    }

    // qobject_cast gives null if the table's kind for an id does not match the class cast to here.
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

void MainDialog::CreateMenus() {
    for (const MenuItem& item : Commands) {
        auto* action = new QAction(tr(item.text), this);
        // The object name is the text without '&': "&Quit" becomes "Quit".
        action->setObjectName(QString::fromUtf8(item.text).remove(QLatin1Char('&')));
        if (*item.keys) action->setShortcut(QKeySequence(QString::fromLatin1(item.keys)));
        action->setCheckable(item.checkable);
        // Actions are stored by their command's value, which is how Action finds them.
        commandActions[static_cast<size_t>(item.command)] = action;
    }
    connect(Action(Command::Open), &QAction::triggered, this, &MainDialog::OnOpenFile);
    connect(Action(Command::OpenSeveral), &QAction::triggered, this, &MainDialog::OnOpenSeveral);
    connect(Action(Command::OutputFolder), &QAction::triggered, this, &MainDialog::OnOutputFolder);
    connect(Action(Command::ResetSettings), &QAction::triggered, this, &MainDialog::OnResetSettings);
    connect(Action(Command::Quit), &QAction::triggered, this, &QWidget::close);
    connect(Action(Command::ProcessFile), &QAction::triggered, this, &MainDialog::OnProcessFile);
    // These two use toggled, which also fires on setChecked from code. For this reason ShowChoices
    // blocks their signals.
    connect(Action(Command::FinalOnly), &QAction::toggled, this, &MainDialog::OnFinalOnly);
    connect(Action(Command::Retime), &QAction::toggled, this, &MainDialog::OnRetime);
    connect(Action(Command::ShowIntervals), &QAction::triggered, this, &MainDialog::OnShowIntervals);
    connect(Action(Command::About), &QAction::triggered, this, &MainDialog::OnAbout);

    // Drawn in the window, not handed to a desktop's global menu: the
    // window's size counts its height.
    menuBar = new QMenuBar(this);
    menuBar->setNativeMenuBar(false);
    QMenu* file = menuBar->addMenu(tr("&File"));
    file->addAction(Action(Command::Open));
    file->addAction(Action(Command::OpenSeveral));
    file->addAction(Action(Command::OutputFolder));
    file->addSeparator();
    file->addAction(Action(Command::ResetSettings));
    file->addSeparator();
    file->addAction(Action(Command::Quit));
    QMenu* run = menuBar->addMenu(tr("&Run"));
    run->addAction(Action(Command::ProcessFile));
    run->addSeparator();
    run->addAction(Action(Command::FinalOnly));
    run->addAction(Action(Command::Retime));
    menuBar->addMenu(tr("&View"))->addAction(Action(Command::ShowIntervals));
    menuBar->addMenu(tr("&Help"))->addAction(Action(Command::About));

    // The window grows by the menu bar's height; the client area keeps the
    // template's size.
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, client->width(), menuHeight);
    client->move(0, menuHeight);
    // A fixed size means the window cannot be resized, so the dialog-unit layout always holds.
    setFixedSize(client->width(), menuHeight + client->height());
}

QWidget* MainDialog::Control(int id) const {
    // This returns null when no direct child of client has that name.
    return client->findChild<QWidget*>(ControlName(id), Qt::FindDirectChildrenOnly);
}

bool MainDialog::ExchangeData(ExchangeDirection direction) {
    // Several files are shown as their count and the first one's name: the
    // field holds the list, and the text is not read back.
    const bool several = fields.inputFileNames.size() > 1;
    // The list, the binning check and the override check are read from their widgets directly, not
    // bound here. A failed read leaves the earlier fields updated and the later ones unread.
    if (several && direction == ExchangeDirection::ToControls)
        inputFileEdit->setText(SeveralFilesText(fields.inputFileNames));
    // The controls in the window's order; && stops at the first failure.
    return (several || ExchangeText(direction, inputFileEdit, fields.inputFileName)) &&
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
    if (running) return;
    // Values typed since the last exchange reach their fields before the
    // chosen name is shown; a value that does not read keeps its old one.
    ExchangeData(ExchangeDirection::FromControls);
    // A cancelled dialog changes nothing more, but the fields have already been read from the
    // controls.
    const std::optional<QString> chosen = ChooseInputFile();
    if (!chosen) return;
    SetInputFiles({*chosen});
}

void MainDialog::OnOpenSeveral() {
    if (running) return;
    ExchangeData(ExchangeDirection::FromControls);
    const std::optional<QStringList> chosen = ChooseInputFiles();
    // An empty selection counts as a cancel.
    if (!chosen || chosen->isEmpty()) return;
    SetInputFiles(*chosen);
}

void MainDialog::SetInputFiles(const QStringList& files) {
    // An empty list leaves the input, the results and lastFolder untouched.
    if (files.isEmpty()) return;
    fields.inputFileNames.clear();
    // inputFileNames is filled only for more than one file. An empty or one-element list is what
    // ExchangeData and OnShowIntervals treat as a single file.
    if (files.size() > 1)
        for (const QString& file : files) fields.inputFileNames.push_back(EncodedName(file));
    // inputFileName always holds the first file, even when several are chosen.
    fields.inputFileName = EncodedName(files.front());
    // lastFolder changes only for a name with a folder part; the next file dialogs start there.
    if (const std::string folder = FolderOf(fields.inputFileName); !folder.empty()) fields.lastFolder = folder;
    // The results were another file's.
    ClearResults();
    ExchangeData(ExchangeDirection::ToControls);
}

std::vector<std::string> MainDialog::InputFileNames() const {
    // With no file chosen this gives one empty name.
    if (fields.inputFileNames.size() > 1) return fields.inputFileNames;
    return {fields.inputFileName};
}

namespace {

const QStringList InputFilters = {QStringLiteral("Video Tracker Files (*.qvt)"),
                                  QStringLiteral("Old-Style Vestimark Files (*.dat)"),
                                  QStringLiteral("All Files (*.*)")};

} // namespace

std::optional<QString> MainDialog::ChooseInputFile() {
    QFileDialog dialog(this, tr(OpenFileTitle), DecodedName(fields.lastFolder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The name is taken as typed: the file need not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(InputFilters);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

std::optional<QStringList> MainDialog::ChooseInputFiles() {
    QFileDialog dialog(this, tr(OpenFilesTitle), DecodedName(fields.lastFolder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Unlike the single Open, every file chosen here must already exist.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(InputFilters);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> MainDialog::ChooseOutputFolder() {
    // The dialog starts in the current output folder, or in the last input folder while none is
    // set.
    const std::string start = fields.outputFolder.empty() ? fields.lastFolder : fields.outputFolder;
    const QString folder = QFileDialog::getExistingDirectory(this, tr(OutputFolderTitle), DecodedName(start));
    // An empty result from getExistingDirectory means the dialog was cancelled.
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

void MainDialog::OnOutputFolder() {
    if (running) return;
    const std::optional<QString> chosen = ChooseOutputFolder();
    if (!chosen) return;
    // An empty outputFolder means "beside each input file", as the tooltip in ShowChoices says.
    fields.outputFolder = EncodedName(*chosen);
    ShowChoices();
}

void MainDialog::OnResetSettings() {
    if (running) return;
    WindowSettings defaults;
    // Only the last folder survives a reset, so the file dialogs still open where the user was.
    defaults.lastFolder = fields.lastFolder;
    ApplySettings(defaults);
}

// The action already shows its own check, so nothing else needs refreshing.
void MainDialog::OnFinalOnly(bool finalOnly) { fields.finalOnly = finalOnly; }

void MainDialog::OnRetime(bool retime) {
    fields.retime = retime;
    ShowChoices();
}

void MainDialog::ShowChoices() {
    setWindowTitle(tr(MainWindowCaption) + (fields.retime ? QString::fromLatin1(RetimingCaptionSuffix) : QString()));
    // Retiming has no grid to bin on.
    withoutBinningCheck->setEnabled(!fields.retime);
    // The blockers keep the setChecked calls below from re-entering OnFinalOnly and OnRetime. They
    // last to the end of the method.
    const QSignalBlocker finalOnly(Action(Command::FinalOnly));
    const QSignalBlocker retime(Action(Command::Retime));
    Action(Command::FinalOnly)->setChecked(fields.finalOnly);
    Action(Command::Retime)->setChecked(fields.retime);
    Action(Command::OutputFolder)
        ->setToolTip(fields.outputFolder.empty() ? tr("Beside each input file") : DecodedName(fields.outputFolder));
}

RunChoices MainDialog::Choices() const {
    RunChoices choices;
    // A check field is stored as an int, and any nonzero value counts as chosen.
    choices.removeDuplicates = fields.performDuplicateRemoval != 0;
    choices.maxInterval = fields.maxTimeInterval;
    choices.backtrack = fields.backtrackRecords;
    choices.fields = fields.performFieldsCorrection != 0;
    // The second entry of the list is PAL; the first, or none, NTSC.
    choices.pal = frameRateList->currentIndex() == 1;
    choices.order = fields.performOrderCorrection != 0;
    // "Perform Record Smoothing" runs retiming instead while it is chosen.
    const bool last = fields.performSmoothing != 0;
    // With smoothing checked and Retime on, retime is true and smooth false. With smoothing
    // unchecked, both are false.
    choices.smooth = last && !fields.retime;
    choices.retime = last && fields.retime;
    choices.noBinning = withoutBinningCheck->isChecked();
    // Without the override, framePeriod is left unset; with it, the value in "Calculated Frame
    // Rate" becomes the period.
    if (fields.overrideFrameRate) choices.framePeriod = fields.calculatedFrameRate;
    choices.finalOnly = fields.finalOnly;
    choices.outputDir = fields.outputFolder;
    return choices;
}

void MainDialog::OnProcessFile() {
    if (running) return;
    // A value that does not read stops the run before anything is written:
    // its message names the field.
    if (!ExchangeData(ExchangeDirection::FromControls)) return;
    const RunChoices choices = Choices();
    if (!choices.outputDir.empty()) {
        // The output folder is created before any file runs. A nonzero error code stops
        // everything, with its system text in the message.
        if (int error = CreateFolders(choices.outputDir); error != 0) {
            ShowMessage("Error; the output folder " + choices.outputDir + " could not be created (" +
                        OsErrorText(error) + "). Nothing was written.");
            return;
        }
    }
    std::vector<FileRun> runs;
    // There is one FileRun per input; each starts not started, with an empty result.
    for (const std::string& name : InputFileNames()) runs.push_back({name, false, RunResult{}});

    SetRunning(true);
    // Clearing the remembered run means a run that completes nothing leaves Show Intervals without
    // an output to pair.
    completeRun.reset();
    {
        WorkerRun run(progressWindows.get());
        // worker points at the local run only inside this block. RequestCancel therefore has a
        // target exactly while a run is in progress.
        worker = &run;
        try {
            run.Run([&] { RunFiles(run, choices, runs); });
        } catch (const std::exception& error) {
            ShowMessage(std::string("Error; processing stopped: ") + error.what());
        }
        worker = nullptr;
    }
    progressWindows->SetFile(0, 0);
    SetRunning(false);

    // The last file's results are shown when its run completed; otherwise
    // the result fields are cleared, so that they never show the results of
    // another run.
    const FileRun* last = nullptr;
    // This is the last file that started. With three files cancelled during the second, the second
    // is last. Its Cancelled result is not complete, so the results are cleared.
    for (const FileRun& run : runs)
        if (run.started) last = &run;
    if (last && last->result.Complete()) {
        // The steps decide which counts StoreResults resets to 0 before reading the step results.
        StoreResults(SettingsFor(choices, last->fileName).steps, last->result);
        RememberCompleteRun(last->fileName, last->result);
    } else {
        ClearResults();
    }
    ExchangeData(ExchangeDirection::ToControls);

    if (closeWhenStopped) {
        // The user closed the window during the run and chose to cancel it.
        closeWhenStopped = false;
        QDialog::reject();
        return;
    }
    // EndMessageFor may give no message, and then none is shown.
    if (const std::optional<EndMessage> message = EndMessageFor(runs)) ShowEndMessage(*message);
}

void MainDialog::RunFiles(WorkerRun& run, const RunChoices& choices, std::vector<FileRun>& runs) {
    const int count = static_cast<int>(runs.size());
    for (int k = 0; k < count; ++k) {
        // A run cancelled between two files starts no more.
        if (run.CancelRequested()) return;
        // The file counter is shown only for several files; the second of three shows 2 and 3.
        if (count > 1) run.Post([this, k, count] { progressWindows->SetFile(k + 1, count); });
        FileRun& file = runs[static_cast<size_t>(k)];
        file.started = true;
        try {
            // Each file gets its own settings from SettingsFor with the same choices and that
            // file's name.
            file.result = chain.Run(SettingsFor(choices, file.fileName));
        } catch (const std::exception& error) {
            // The corrections report their own failures; anything that
            // still escapes ends this file's run like a failed step, after
            // saying what it was.
            file.result = RunResult{};
            // An Interrupted file does not stop the loop; only Cancelled, below, ends the
            // remaining files.
            file.result.status = ChainStatus::Interrupted;
            ShowMessage(std::string("Error; processing stopped: ") + error.what());
        }
        if (file.result.status == ChainStatus::Cancelled) return;
    }
}

void MainDialog::SetRunning(bool on) {
    running = on;
    // Nothing that changes the run's choices, or starts another, while it
    // goes on.
    client->setEnabled(!on);
    // Quit and About stay enabled. Quitting during a run goes through close to reject, which asks
    // whether to cancel.
    for (Command command : {Command::Open, Command::OpenSeveral, Command::OutputFolder, Command::ResetSettings,
                            Command::ProcessFile, Command::FinalOnly, Command::Retime, Command::ShowIntervals})
        Action(command)->setEnabled(!on);
}

void MainDialog::RequestCancel() {
    if (worker) worker->RequestCancel();
}

void MainDialog::ShowEndMessage(const EndMessage& message) { ShowEndMessageBox(this, message); }

bool MainDialog::AskCancelOnClose() {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(MessageBoxTitle), tr(CancelOnCloseQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("cancelOnClose"));
    // No is the default, so pressing Enter in the box keeps the run going.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MainDialog::StoreResults(const StepParameters& steps, const RunResult& result) {
    // A step's field changes once the step has decided; fields and order
    // correction start their count at 0 when they run at all, and smoothing
    // hands back a period only once it got past its refusals.
    if (steps.fields) fields.fieldsCorrected = 0;
    if (steps.order) fields.outOfOrderFound = 0;
    // If a step that ran left no result, its count stays 0. Steps that did not run keep their
    // previous fields.
    for (const StepResult& step : result.steps) {
        switch (step.kind) {
        case StepKind::Duplicates: fields.duplicatesFound = step.count; break;
        case StepKind::Fields: fields.fieldsCorrected = step.count; break;
        case StepKind::Order: fields.outOfOrderFound = step.count; break;
        case StepKind::Smoothing:
        case StepKind::Retiming:
            // Without a period from the step, the previous value stays, for example an overriding
            // value.
            if (step.framePeriod) fields.calculatedFrameRate = *step.framePeriod;
            break;
        }
    }
}

void MainDialog::ClearResults() {
    fields.duplicatesFound = 0;
    fields.fieldsCorrected = 0;
    fields.outOfOrderFound = 0;
    // With the override on, the frame-rate field holds a setting, not a result, so it is kept.
    if (!fields.overrideFrameRate) fields.calculatedFrameRate = 0.0;
}

void MainDialog::OnOverrideFrameRate() {
    // Turning the override on keeps the value already shown and only makes it editable.
    if (overrideCheck->isChecked()) {
        SetFrameRateEditable(true);
        fields.overrideFrameRate = true;
        return;
    }
    // Turning the override off discards the value, so the field shows 0 until a run fills it.
    fields.calculatedFrameRate = 0.0;
    fields.overrideFrameRate = false;
    SetFrameRateEditable(false);
    // Every control shows its field again: changes not yet read are dropped.
    ExchangeData(ExchangeDirection::ToControls);
}

void MainDialog::SetFrameRateEditable(bool editable) { SetEditReadOnly(frameRateEdit, !editable); }

WindowSettings MainDialog::CurrentSettings() const {
    WindowSettings settings;
    // A partially checked box counts as unchecked here.
    settings.duplicates = duplicateRemovalCheck->isChecked();
    // Controls are read directly, not through ExchangeData. Text that does not parse, such as
    // "12x", falls back to the last value in fields.
    settings.maxTimeInterval = ParseInteger(TextOf(maxTimeIntervalEdit)).value_or(fields.maxTimeInterval);
    settings.backtrackRecords = ParseInteger(TextOf(backtrackRecordsEdit)).value_or(fields.backtrackRecords);
    settings.fields = fieldsCorrectionCheck->isChecked();
    settings.pal = frameRateList->currentIndex() == 1;
    settings.order = orderCorrectionCheck->isChecked();
    settings.smoothing = smoothingCheck->isChecked();
    settings.withoutBinning = withoutBinningCheck->isChecked();
    settings.overrideFrameRate = fields.overrideFrameRate;
    if (fields.overrideFrameRate)
        settings.overrideFramePeriod = ParseNumber(TextOf(frameRateEdit)).value_or(fields.calculatedFrameRate);
    settings.finalOnly = fields.finalOnly;
    settings.retime = fields.retime;
    settings.outputFolder = fields.outputFolder;
    settings.lastFolder = fields.lastFolder;
    return settings;
}

void MainDialog::ApplySettings(const WindowSettings& settings) {
    fields.performDuplicateRemoval = settings.duplicates ? 1 : 0;
    fields.maxTimeInterval = settings.maxTimeInterval;
    fields.backtrackRecords = settings.backtrackRecords;
    fields.performFieldsCorrection = settings.fields ? 1 : 0;
    fields.performOrderCorrection = settings.order ? 1 : 0;
    fields.performSmoothing = settings.smoothing ? 1 : 0;
    // The override's value is "Calculated Frame Rate"; without the override
    // that field is a result, and a result is not a setting.
    if (settings.overrideFrameRate)
        fields.calculatedFrameRate = settings.overrideFramePeriod;
    else if (fields.overrideFrameRate)
        fields.calculatedFrameRate = 0.0;
    fields.overrideFrameRate = settings.overrideFrameRate;
    fields.finalOnly = settings.finalOnly;
    fields.retime = settings.retime;
    fields.outputFolder = settings.outputFolder;
    fields.lastFolder = settings.lastFolder;
    // The unbound widgets are set directly before ExchangeData shows the bound fields.
    frameRateList->setCurrentIndex(settings.pal ? 1 : 0);
    withoutBinningCheck->setChecked(settings.withoutBinning);
    overrideCheck->setChecked(settings.overrideFrameRate);
    // Read-only state follows the override: only an overridden period can be typed.
    SetFrameRateEditable(settings.overrideFrameRate);
    ExchangeData(ExchangeDirection::ToControls);
    ShowChoices();
}

void MainDialog::OnAbout() {
    AboutBox box(this);
    box.exec();
}

void MainDialog::RememberCompleteRun(const std::string& inputFileName, const RunResult& result) {
    // The frame period is remembered only when smoothing or retiming completed. At that point
    // fields hold the value StoreResults has just stored.
    const bool timed = result.Completed(StepKind::Smoothing) || result.Completed(StepKind::Retiming);
    completeRun = CompleteRun{inputFileName, result.lastFileName,
                              timed ? std::optional<double>(fields.calculatedFrameRate) : std::nullopt};
}

void MainDialog::OnShowIntervals() {
    if (running) return;
    // Several inputs are charted together, with no output file and no period.
    if (fields.inputFileNames.size() > 1) {
        ShowIntervalChart(this, fields.inputFileNames, std::nullopt);
        return;
    }
    std::vector<std::string> files{fields.inputFileName};
    std::optional<double> framePeriod;
    // The output is added only when the last complete run was for this same input and wrote a
    // different file. Opening another file therefore shows only that file.
    if (completeRun && completeRun->inputFileName == fields.inputFileName &&
        completeRun->lastFileName != fields.inputFileName) {
        files.push_back(completeRun->lastFileName);
        framePeriod = completeRun->framePeriod;
    }
    ShowIntervalChart(this, files, framePeriod);
}

void MainDialog::reject() {
    if (running) {
        // The window closes once the run has stopped.
        if (!closeWhenStopped && AskCancelOnClose() && running) {
            closeWhenStopped = true;
            RequestCancel();
        }
        return;
    }
    // Outside a run this is QDialog's reject, reached by Escape or by closing the window.
    QDialog::reject();
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are swallowed so that QDialog never accepts or closes on them. No button is
    // a default either.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace orvandel

// The main window on its own: controls at start, layout, tab order, reading
// and showing values, the file choice, the frame rate override and the keys.

#include <vector>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QtTest>

#include "UiTestSupport.h"
#include "platform/Message.h"
#include "support/Fixture.h"
#include "ui/AboutBox.h"
#include "ui/DialogUnits.h"
#include "ui/MainApp.h"

using namespace orvandel;
using namespace orvandel::test;

namespace {

// The sixteen ids of the controls that take input, in the order the tab stops must follow. Layout
// also relies on this count of sixteen.
const std::vector<int> InputControls = {
    ControlId::OpenFile,         ControlId::InputFileName,           ControlId::PerformDuplicateRemoval,
    ControlId::MaxTimeInterval,  ControlId::BacktrackRecords,        ControlId::DuplicatesFound,
    ControlId::ProcessFile,      ControlId::PerformFieldsCorrection, ControlId::FrameRateList,
    ControlId::FieldsCorrected,  ControlId::PerformOrderCorrection,  ControlId::OutOfOrderFound,
    ControlId::PerformSmoothing, ControlId::CalculatedFrameRate,     ControlId::OverrideFrameRate,
    ControlId::WithoutBinning};

} // namespace

// Each private slot is a QtTest test function. A slot ending in _data supplies rows that QFETCH
// reads in the slot of the same name, which then runs once per row. init and cleanup run around
// every test function and every data row.
class MainDialogTest : public QObject {
    Q_OBJECT

private slots:
    // A fresh sink for each test sends every message the window would show into recorded. Tests
    // can then compare the exact texts in recorded.messages.
    void init() { messages = std::make_unique<ScopedMessageSink>(recorded); }
    // The sink is released first, then its record is emptied for the next test. The final check
    // fails any test that leaves a top-level window behind.
    void cleanup() {
        messages.reset();
        recorded.messages.clear();
        // No window outlives its test.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Checks the window as constructed, before any other call on it: title, button captions, each
    // edit's starting text and read-only state, every checkbox caption and unticked state, the
    // frame rate list and both icons.
    void StartState() {
        MainDialog dialog;
        // The major number, then the minor one in two digits: 2.0.0 is "2.00".
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Orvandel Version %1.%2")
                                           .arg(ORVANDEL_VERSION_MAJOR)
                                           .arg(ORVANDEL_VERSION_MINOR, 2, 10, QLatin1Char('0')));
        QCOMPARE(Button(dialog, ControlId::OpenFile)->text(), QStringLiteral("Open .qvt File"));
        QCOMPARE(Button(dialog, ControlId::ProcessFile)->text(), QStringLiteral("Process File"));

        struct EditState {
            int id;
            const char* text;
            bool readOnly;
        };
        // Each row pairs a control id with its expected text and whether the user may type in it.
        // The file name and the four edits starting at "0" are read-only; the two parameters are
        // editable.
        const EditState edits[] = {
            {ControlId::InputFileName, "", true},         {ControlId::MaxTimeInterval, "10000", false},
            {ControlId::BacktrackRecords, "120", false},  {ControlId::DuplicatesFound, "0", true},
            {ControlId::FieldsCorrected, "0", true},      {ControlId::OutOfOrderFound, "0", true},
            {ControlId::CalculatedFrameRate, "0", true},
        };
        for (const EditState& state : edits) {
            QCOMPARE(Edit(dialog, state.id)->text(), QString::fromLatin1(state.text));
            QCOMPARE(Edit(dialog, state.id)->isReadOnly(), state.readOnly);
        }

        struct CheckState {
            int id;
            const char* text;
        };
        const CheckState checks[] = {
            {ControlId::PerformDuplicateRemoval, "Perform Duplicate Removal"},
            {ControlId::PerformFieldsCorrection, "Perform Process Fields Correction"},
            {ControlId::PerformOrderCorrection, "Perform Order Correction"},
            {ControlId::PerformSmoothing, "Perform Record Smoothing"},
            {ControlId::OverrideFrameRate, "Override Frame Rate Value"},
            {ControlId::WithoutBinning, "Perform Record Smoothing Without Binning"},
        };
        for (const CheckState& state : checks) {
            QCOMPARE(Check(dialog, state.id)->text(), QString::fromLatin1(state.text));
            QCOMPARE(Check(dialog, state.id)->checkState(), Qt::Unchecked);
        }

        // Exactly two entries, the first selected, and not editable, so the user can only pick one
        // of these two.
        QComboBox* list = List(dialog, ControlId::FrameRateList);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("NTSC - 16675"));
        QCOMPARE(list->itemText(1), QStringLiteral("PAL - 20000"));
        QCOMPARE(list->currentIndex(), 0);
        QVERIFY(!list->isEditable());

        // Both the icon the window keeps for itself and the window icon must be set.
        QVERIFY(!dialog.MainIcon().isNull());
        QVERIFY(!dialog.windowIcon().isNull());
    }

    // The tab stops are the controls that take input, in the window's order.
    void TabOrder() {
        // Walks the focus chain once around, starting at OpenFile and stopping when it returns
        // there. It collects only widgets named "control" plus a number that accept Tab focus.
        // mid(7) skips the seven letters of "control", so the digits after it become the id. The
        // result must equal InputControls exactly, so an extra stop, a missing one or a swapped
        // pair each fail.
        MainDialog dialog;
        std::vector<int> order;
        QWidget* widget = dialog.Control(ControlId::OpenFile);
        do {
            if (widget->objectName().startsWith(QStringLiteral("control")) &&
                (widget->focusPolicy() & Qt::TabFocus))
                order.push_back(widget->objectName().mid(7).toInt());
            widget = widget->nextInFocusChain();
        } while (widget != dialog.Control(ControlId::OpenFile));
        QCOMPARE(order, InputControls);

        // Labels and group boxes directly in the client area must take no focus at all, not merely
        // no Tab focus.
        for (QWidget* child : dialog.ClientArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (qobject_cast<QLabel*>(child) || qobject_cast<QGroupBox*>(child))
                QCOMPARE(child->focusPolicy(), Qt::NoFocus);
    }

    // Every text fits into its control, every control lies inside the
    // window and inside the group box it belongs to, and no two controls
    // overlap.
    void Layout() {
        MainDialog dialog;
        // The template's area keeps its size below the menu bar; the window
        // is as much higher as the menu bar is high.
        QWidget* client = dialog.ClientArea();
        // DialogUnits converts template units to pixels from the window's own font. The expected
        // height therefore follows the font in use rather than a fixed pixel count.
        const DialogUnits units(dialog.font());
        QCOMPARE(client->size().height(), units.ToPixelsY(294));
        // QRect::bottom() is the last row inside the rectangle, hence the +1. The client area must
        // start on the very next row after the menu bar.
        QCOMPARE(client->geometry().top(), dialog.MenuBar()->geometry().bottom() + 1);
        QCOMPARE(dialog.size(), QSize(client->width(), dialog.MenuBar()->height() + client->height()));
        // Equal minimum and maximum sizes make the window impossible to resize.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        const QRect window = client->rect();
        std::vector<QWidget*> controls;
        std::vector<QGroupBox*> groups;
        // Only direct children are checked. A child that is a window of its own is skipped, since
        // its geometry is not in the client's coordinates.
        for (QWidget* child : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow()) continue;
            QVERIFY2(window.contains(child->geometry()), qPrintable(child->objectName()));
            if (auto* group = qobject_cast<QGroupBox*>(child))
                groups.push_back(group);
            else
                controls.push_back(child);
            // For labels and checkboxes, the preferred width from sizeHint must fit the width
            // given, so no caption is cut off. On failure the message names the caption.
            if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child))
                QVERIFY2(child->sizeHint().width() <= child->width(),
                         qPrintable(child->property("text").toString()));
        }
        // Four group boxes, and 16 + 7 other widgets, where 16 is the size of InputControls.
        QCOMPARE(groups.size(), size_t{4});
        QCOMPARE(controls.size(), size_t{16 + 7});

        // Each pair is compared once because b starts after a. With 23 controls that is 23 × 22 /
        // 2 = 253 comparisons.
        for (size_t a = 0; a < controls.size(); ++a)
            for (size_t b = a + 1; b < controls.size(); ++b)
                QVERIFY2(!controls[a]->geometry().intersects(controls[b]->geometry()),
                         qPrintable(controls[a]->objectName() + QLatin1Char('/') + controls[b]->objectName()));
        // A control belongs to a group when its centre lies in the group's rectangle. It must then
        // lie wholly inside the group, with its top no higher than one font line below the group's
        // top, which keeps it clear of the title.
        int grouped = 0;
        for (QWidget* control : controls)
            for (QGroupBox* group : groups)
                if (group->geometry().contains(control->geometry().center())) {
                    ++grouped;
                    // Inside the frame and below the title.
                    QVERIFY2(group->geometry().contains(control->geometry()) &&
                                 control->geometry().top() >= group->geometry().top() + group->fontMetrics().height(),
                             qPrintable(group->title() + QLatin1Char('/') + control->objectName()));
                }
        // A control whose centre fell inside two groups would be counted twice, and this total of
        // 20 would fail.
        QCOMPARE(grouped, 20);  // all but the two buttons and the file name
    }

    // The rows follow scanf-like reading of a decimal integer. Leading whitespace and one sign are
    // skipped, and reading stops at the first non-digit: "125abc" gives 125, "4 2" gives 4 and
    // "0x1F" gives 0. Without a digit right after the optional sign nothing is read, as "- 5"
    // shows.
    void ReadInteger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << true << 42;
        QTest::newRow("leading blanks") << " \t 42" << true << 42;
        QTest::newRow("plus sign") << "+42" << true << 42;
        QTest::newRow("negative") << "-42" << true << -42;
        QTest::newRow("digits then letters") << "125abc" << true << 125;
        QTest::newRow("digits, blank, digits") << "4 2" << true << 4;
        QTest::newRow("hexadecimal prefix") << "0x1F" << true << 0;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << true << int(INT32_MIN);
        // The length limit: 62 blanks plus "7" is 63 characters and reads 7. With 63 blanks the
        // digit is character 64 and does not read.
        QTest::newRow("digits within 63 characters") << QString(62, ' ') + "7" << true << 7;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks") << "   " << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("sign and blank") << "- 5" << false << 0;
        QTest::newRow("digits after 63 characters") << QString(63, ' ') + "7" << false << 0;
        // scanf would hand back an arbitrary value: not read.
        QTest::newRow("too large") << "2147483648" << false << 0;
        // Values one past either end of the 32-bit int range, and far beyond it, count as not read
        // rather than being wrapped or clamped.
        QTest::newRow("too small") << "-2147483649" << false << 0;
        QTest::newRow("far too large") << "99999999999999999999" << false << 0;
    }

    // Read through 1004, the last integer that a user edits, and 1003.
    void ReadInteger() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(int, value);
        // Each row runs against both integer edits, each time in a new window with an emptied
        // message record, so a message from the first id cannot show up in the check for the
        // second.
        for (int id : {ControlId::MaxTimeInterval, ControlId::BacktrackRecords}) {
            recorded.messages.clear();
            MainDialog dialog;
            Edit(dialog, id)->setText(text);
            QCOMPARE(dialog.ExchangeData(ExchangeDirection::FromControls), reads);
            const int32_t field =
                id == ControlId::MaxTimeInterval ? dialog.Fields().maxTimeInterval : dialog.Fields().backtrackRecords;
            // On success the field holds the parsed value and nothing is recorded. On failure the
            // field keeps its starting value, 10000 or 120, and exactly one message is recorded.
            if (reads) {
                QCOMPARE(field, value);
                QVERIFY(recorded.messages.empty());
            } else {
                QCOMPARE(field, id == ControlId::MaxTimeInterval ? 10000 : 120);
                // The message names the field.
                QCOMPARE(recorded.messages,
                         std::vector<std::string>{id == ControlId::MaxTimeInterval
                                                      ? "Max Time Interval for Detection: please enter an integer."
                                                      : "Number of Records To Backtrack during search: please "
                                                        "enter an integer."});
            }
        }
    }

    // Reading a number takes the longest numeric prefix: "16683.5" out of "16683.5fps", exponents
    // included. Only "." is a decimal point, so "1,5" reads as 1.0, and a lone "." has no digits
    // and does not read.
    void ReadNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "20000" << true << 20000.0;
        QTest::newRow("fraction then letters") << "16683.5fps" << true << 16683.5;
        QTest::newRow("exponent") << "1.6675e4" << true << 16675.0;
        QTest::newRow("leading blanks and sign") << "  -2.5" << true << -2.5;
        QTest::newRow("point first") << ".5" << true << 0.5;
        QTest::newRow("comma is no decimal point") << "1,5" << true << 1.0;
        // The limit here is 399 characters: 398 blanks plus "7" read, but 399 blanks plus "7" do
        // not.
        QTest::newRow("digits within 399 characters") << QString(398, ' ') + "7" << true << 7.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("point alone") << "." << false << 0.0;
        QTest::newRow("digits after 399 characters") << QString(399, ' ') + "7" << false << 0.0;
    }

    void ReadNumber() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, value);
        MainDialog dialog;
        // With the override ticked the frame rate edit is editable and is read. A failed read
        // leaves calculatedFrameRate at 0.0 and records one message.
        Check(dialog, ControlId::OverrideFrameRate)->click();
        Edit(dialog, ControlId::CalculatedFrameRate)->setText(text);
        QCOMPARE(dialog.ExchangeData(ExchangeDirection::FromControls), reads);
        if (reads) {
            QCOMPARE(dialog.Fields().calculatedFrameRate, value);
            QVERIFY(recorded.messages.empty());
        } else {
            QCOMPARE(dialog.Fields().calculatedFrameRate, 0.0);
            QCOMPARE(recorded.messages, std::vector<std::string>{"Calculated Frame Rate: please enter a number."});
        }
    }

    // A smoothing result is shown with 15 significant digits, whatever the
    // program's locale, and reads back as shown.
    void ShowNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << "0" << "0";
        QTest::newRow("integer") << "16675" << "16675";
        QTest::newRow("15 digits") << "16683.33333333333333" << "16683.3333333333";
        QTest::newRow("fraction") << "0.1" << "0.1";
        QTest::newRow("large") << "1e20" << "1e+20";
        QTest::newRow("negative") << "-2.5" << "-2.5";
    }

    // The typed text is read into the field, then the field is written back to the edit. The edit
    // then shows the formatted number rather than what was typed.
    void ShowNumber() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        MainDialog dialog;
        QLineEdit* edit = Edit(dialog, ControlId::CalculatedFrameRate);
        Check(dialog, ControlId::OverrideFrameRate)->click();
        edit->setText(typed);
        QVERIFY(dialog.ExchangeData(ExchangeDirection::FromControls));
        QVERIFY(dialog.ExchangeData(ExchangeDirection::ToControls));
        QCOMPARE(edit->text(), shown);
    }

    // Reading stops at the first control that does not read: the controls
    // before it are read, that one and the ones after it keep their fields,
    // and it gets the focus with its whole text selected.
    void ReadStopsAtFirstFailure() {
        MainDialog dialog;
        // The window must be shown and active before the focus check at the end, since
        // QApplication::focusWidget only reports focus in the active window.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Check(dialog, ControlId::PerformDuplicateRemoval)->setChecked(true);
        Edit(dialog, ControlId::MaxTimeInterval)->setText(QStringLiteral("5000"));
        Edit(dialog, ControlId::BacktrackRecords)->setText(QStringLiteral("lots"));
        Check(dialog, ControlId::PerformFieldsCorrection)->setChecked(true);
        Check(dialog, ControlId::OverrideFrameRate)->click();
        Edit(dialog, ControlId::CalculatedFrameRate)->setText(QStringLiteral("20000"));

        // The duplicate-removal tick and 5000 come before BacktrackRecords and are taken. The
        // fields-correction tick and frame rate come after it and stay at their starting values.
        QVERIFY(!dialog.ExchangeData(ExchangeDirection::FromControls));
        QCOMPARE(recorded.messages,
                 std::vector<std::string>{"Number of Records To Backtrack during search: please enter an integer."});
        QCOMPARE(dialog.Fields().performDuplicateRemoval, 1);
        QCOMPARE(dialog.Fields().maxTimeInterval, 5000);
        QCOMPARE(dialog.Fields().backtrackRecords, 120);
        QCOMPARE(dialog.Fields().performFieldsCorrection, 0);
        QCOMPARE(dialog.Fields().calculatedFrameRate, 0.0);
        QLineEdit* failed = Edit(dialog, ControlId::BacktrackRecords);
        // The failing edit takes the focus with all of its text selected, so typing replaces it at
        // once.
        QCOMPARE(QApplication::focusWidget(), failed);
        QCOMPARE(failed->selectedText(), QStringLiteral("lots"));
        // The control keeps what was typed.
        QCOMPARE(failed->text(), QStringLiteral("lots"));
    }

    void ReadFailureOnNumberFocusesIt() {
        MainDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // PerformSmoothing comes before CalculatedFrameRate in InputControls, and as in
        // ReadStopsAtFirstFailure its tick reaches the fields even though the edit after it fails.
        Check(dialog, ControlId::PerformSmoothing)->setChecked(true);
        Check(dialog, ControlId::OverrideFrameRate)->click();
        QLineEdit* edit = Edit(dialog, ControlId::CalculatedFrameRate);
        edit->setText(QStringLiteral("fast"));
        QVERIFY(!dialog.ExchangeData(ExchangeDirection::FromControls));
        QCOMPARE(recorded.messages, std::vector<std::string>{"Calculated Frame Rate: please enter a number."});
        QCOMPARE(dialog.Fields().performSmoothing, 1);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->selectedText(), QStringLiteral("fast"));
    }

    // Values outside 0 to 2 in a checkbox field are shown as not ticked.
    void CheckboxValues() {
        MainDialog dialog;
        QCheckBox* check = Check(dialog, ControlId::PerformOrderCorrection);
        // A partly checked box reads as 0, like an unticked one; only a full tick reads as 1.
        check->setCheckState(Qt::PartiallyChecked);
        QVERIFY(dialog.ExchangeData(ExchangeDirection::FromControls));
        QCOMPARE(dialog.Fields().performOrderCorrection, 0);
        check->setChecked(true);
        QVERIFY(dialog.ExchangeData(ExchangeDirection::FromControls));
        QCOMPARE(dialog.Fields().performOrderCorrection, 1);
    }

    // Letters in 1003 and "Open .qvt File": the message, the file dialog all
    // the same, and after the choice 1003 shows its old value again.
    void OpenFileAfterUnreadableValue() {
        // ScriptedMainDialog counts the file dialogs it is asked for in fileDialogs and lets a
        // test supply their answers. "ten" is never read, so the edit goes back to showing the
        // field's 10000 once the file is taken.
        ScriptedMainDialog dialog;
        Edit(dialog, ControlId::MaxTimeInterval)->setText(QStringLiteral("ten"));
        ChooseFile(dialog, "/data/track7.qvt");
        QCOMPARE(recorded.messages,
                 std::vector<std::string>{"Max Time Interval for Detection: please enter an integer."});
        QCOMPARE(dialog.fileDialogs, 1);
        QCOMPARE(dialog.Fields().inputFileName, std::string("/data/track7.qvt"));
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), QStringLiteral("/data/track7.qvt"));
        QCOMPARE(Edit(dialog, ControlId::MaxTimeInterval)->text(), QStringLiteral("10000"));
    }

    // Cancelling the file dialog changes nothing on screen; the values typed
    // before have been read.
    void OpenFileCancelled() {
        ScriptedMainDialog dialog;
        ChooseFile(dialog, "/data/first.qvt");
        Edit(dialog, ControlId::BacktrackRecords)->setText(QStringLiteral("555x"));
        Check(dialog, ControlId::PerformSmoothing)->setChecked(true);
        // The first file dialog was used by ChooseFile. This click is the second and gets no
        // answer, which the test treats as cancelling. "555x" still reads as 555 by the prefix
        // rule, yet the edit keeps "555x", because nothing is written back to the controls.
        Button(dialog, ControlId::OpenFile)->click();
        QCOMPARE(dialog.fileDialogs, 2);
        QCOMPARE(dialog.Fields().inputFileName, std::string("/data/first.qvt"));
        QCOMPARE(dialog.Fields().backtrackRecords, 555);
        QCOMPARE(dialog.Fields().performSmoothing, 1);
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), QStringLiteral("/data/first.qvt"));
        QCOMPARE(Edit(dialog, ControlId::BacktrackRecords)->text(), QStringLiteral("555x"));
        QVERIFY(recorded.messages.empty());
    }

    // A file named on the command line (as the desktop entry passes it) is
    // the input file, as if chosen with "Open .qvt File"; one that does not
    // exist is said so, and the window stays without it.
    void FileFromCommandLine() {
        TempDir folder;
        // The name holds a non-ASCII letter and a space. decodeName gives the QString passed in,
        // and the field must hold the original bytes of the path.
        const std::string path = WriteVideoFile(folder.File("tr\u00e4ck 7.qvt"), {0, 33333});
        const QString name = QFile::decodeName(QByteArray::fromStdString(path));
        MainDialog dialog;
        ShowCommandLineFile(dialog, name);
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), name);
        QCOMPARE(dialog.Fields().inputFileName, path);
        // Unticking the override shows the fields again: the name stays.
        Check(dialog, ControlId::OverrideFrameRate)->click();
        Check(dialog, ControlId::OverrideFrameRate)->click();
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), name);
        QVERIFY(recorded.messages.empty());

        // In a second window, a path that does not exist leaves the name field empty and records
        // exactly one error that names the path.
        MainDialog missing;
        ShowCommandLineFile(missing, QStringLiteral("/nonexistent/track7.qvt"));
        QCOMPARE(Edit(missing, ControlId::InputFileName)->text(), QString());
        QCOMPARE(recorded.messages, std::vector<std::string>{"Error; /nonexistent/track7.qvt does not exist."});
    }

    void CommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        using Action = WindowCommandLine::Action;
        // The rows set the precedence. --help or -h wins over everything, even unknown options and
        // extra files. --version placed before a file gives Version. Otherwise a second file or an
        // unknown option is a usage error with the given text.
        QTest::newRow("nothing") << QStringList{} << int(Action::Run) << QString() << QString();
        QTest::newRow("one file") << QStringList{"a.qvt"} << int(Action::Run) << "a.qvt" << QString();
        QTest::newRow("help") << QStringList{"--help"} << int(Action::Help) << QString() << QString();
        QTest::newRow("-h") << QStringList{"-h"} << int(Action::Help) << QString() << QString();
        QTest::newRow("help wins") << QStringList{"a.qvt", "b.qvt", "--bogus", "--help"} << int(Action::Help)
                                   << QString() << QString();
        QTest::newRow("version") << QStringList{"--version", "a.qvt"} << int(Action::Version) << QString()
                                 << QString();
        QTest::newRow("second file") << QStringList{"a.qvt", "b.qvt"} << int(Action::UsageError) << QString()
                                     << "one FILE at most, 2 given (File > Open Several... takes more)";
        QTest::newRow("unknown option") << QStringList{"--bogus", "a.qvt"} << int(Action::UsageError) << QString()
                                        << "unknown option --bogus";
        // After "--", every argument is a file name even if it looks like an option, and a lone
        // "-" is a file name too.
        QTest::newRow("a file after --") << QStringList{"--", "--help"} << int(Action::Run) << "--help" << QString();
        QTest::newRow("a dash is a name") << QStringList{"-"} << int(Action::Run) << "-" << QString();
    }

    // `orvandel [--help | --version] [FILE]`.
    void CommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, file);
        QFETCH(QString, error);
        // The program name goes first, as in QCoreApplication::arguments(), whose first entry is
        // the program.
        arguments.prepend(QStringLiteral("orvandel"));
        const WindowCommandLine line = ParseWindowCommandLine(arguments);
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.file.value_or(QString()), file);
        QCOMPARE(QString::fromStdString(line.error), error);
        // For a usage error, the printed text is "orvandel: ", then the error, then " (see
        // orvandel --help)" and a newline.
        if (!error.isEmpty())
            QCOMPARE(WindowUsageErrorText(line.error), "orvandel: " + error.toStdString() + " (see orvandel --help)\n");
    }

    // Ticking the override makes 1014 editable and keeps its text; unticking
    // shows 0 and drops every change not yet read.
    void OverrideSwitch() {
        MainDialog dialog;
        QLineEdit* edit = Edit(dialog, ControlId::CalculatedFrameRate);
        QCheckBox* override = Check(dialog, ControlId::OverrideFrameRate);

        // Ticking sets overrideFrameRate in the fields at once, without a read, and the edit still
        // shows 0.
        override->click();
        QVERIFY(override->isChecked());
        QVERIFY(!edit->isReadOnly());
        QVERIFY(dialog.Fields().overrideFrameRate);
        QCOMPARE(edit->text(), QStringLiteral("0"));

        // 20000 is read into the fields. The duplicate tick and "7" set afterwards change the
        // controls only and are never read.
        edit->setText(QStringLiteral("20000"));
        QVERIFY(dialog.ExchangeData(ExchangeDirection::FromControls));
        QCOMPARE(dialog.Fields().calculatedFrameRate, 20000.0);
        Check(dialog, ControlId::PerformDuplicateRemoval)->setChecked(true);
        Edit(dialog, ControlId::MaxTimeInterval)->setText(QStringLiteral("7"));

        // Unticking resets calculatedFrameRate to 0.0 and shows the fields again. The unread tick
        // is lost and MaxTimeInterval shows 10000 again.
        override->click();
        QVERIFY(!override->isChecked());
        QVERIFY(edit->isReadOnly());
        QVERIFY(!dialog.Fields().overrideFrameRate);
        QCOMPARE(dialog.Fields().calculatedFrameRate, 0.0);
        QCOMPARE(edit->text(), QStringLiteral("0"));
        QVERIFY(!Check(dialog, ControlId::PerformDuplicateRemoval)->isChecked());
        QCOMPARE(Edit(dialog, ControlId::MaxTimeInterval)->text(), QStringLiteral("10000"));
        QVERIFY(recorded.messages.empty());
    }

    // Enter neither closes the window nor starts processing, wherever the
    // focus is; Escape closes it.
    void Keys() {
        ScriptedMainDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Return and keypad Enter are tried on an edit and on both buttons. Neither hides the
        // window, records a message or opens a file dialog, even with OpenFile focused.
        for (int id : {ControlId::MaxTimeInterval, ControlId::ProcessFile, ControlId::OpenFile}) {
            QWidget* control = dialog.Control(id);
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Return);
            QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
            QVERIFY(dialog.isVisible());
        }
        QVERIFY(recorded.messages.empty());
        QCOMPARE(dialog.fileDialogs, 0);

        // Escape hides the window and leaves the result Rejected.
        QTest::keyClick(dialog.Control(ControlId::MaxTimeInterval), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void CloseBoxEndsWindow() {
        MainDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // close() returns true only when the close is accepted, and the window is then hidden.
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
    }

    // The window's context menu offers the about box.
    void AboutBoxFromContextMenu() {
        MainDialog dialog;
        // With ActionsContextMenu, Qt builds the context menu from the widget's own actions. The
        // about action being among them is what puts it in that menu.
        QCOMPARE(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(dialog.actions().contains(dialog.AboutAction()));
        QCOMPARE(dialog.AboutAction()->text(), QStringLiteral("&About Orvandel..."));

        bool seen = false;
        QString title, version;
        bool hasIcon = false;
        // The handler is registered before the action is triggered, so it is ready when the box
        // appears. It finds the box's parts by object name, copies the title, the version text and
        // whether the icon has a pixmap, then clicks OK; seen must be true afterwards.
        HandleNextModal(
            [&](QWidget* modal) {
                title = modal->windowTitle();
                if (auto* label = modal->findChild<QLabel*>(QStringLiteral("aboutVersion")))
                    version = label->text();
                if (auto* icon = modal->findChild<QLabel*>(QStringLiteral("aboutIcon")))
                    hasIcon = !icon->pixmap().isNull();
                modal->findChild<QPushButton*>(QStringLiteral("aboutOk"))->click();
            },
            seen);
        dialog.AboutAction()->trigger();
        QVERIFY(seen);
        QCOMPARE(title, QStringLiteral("About Orvandel"));
        // The about box shows three version parts, while the window title shows only two.
        QCOMPARE(version, QStringLiteral("Orvandel Version %1.%2.%3")
                              .arg(ORVANDEL_VERSION_MAJOR)
                              .arg(ORVANDEL_VERSION_MINOR)
                              .arg(ORVANDEL_VERSION_PATCH));
        QVERIFY(hasIcon);
    }

    // The menu bar: its menus, their items in order, shortcuts and check
    // items. Shortcuts work while the window is active.
    void Menus() {
        ScriptedMainDialog dialog;
        struct Item {
            Command command;
            const char* text;
            const char* keys;
            bool checkable;
        };
        // Each row gives the command, its menu text with the mnemonic "&", its shortcut and
        // whether it can be checked. An empty shortcut string makes an empty QKeySequence, meaning
        // no shortcut.
        const Item items[] = {
            {Command::Open, "&Open\u2026", "Ctrl+O", false},
            {Command::OpenSeveral, "Open &Several\u2026", "", false},
            {Command::OutputFolder, "Output &Folder\u2026", "", false},
            {Command::ResetSettings, "&Reset Settings", "", false},
            {Command::Quit, "&Quit", "Ctrl+Q", false},
            {Command::ProcessFile, "&Process File", "Ctrl+R", false},
            {Command::FinalOnly, "Write &Final File Only", "", true},
            {Command::Retime, "&Retime Instead of Smoothing", "", true},
            {Command::ShowIntervals, "&Show Intervals\u2026", "Ctrl+I", false},
            {Command::About, "&About Orvandel...", "", false},
        };
        for (const Item& item : items) {
            QAction* action = dialog.Action(item.command);
            QCOMPARE(action->text(), QString::fromUtf8(item.text));
            QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(item.keys)));
            QCOMPARE(action->isCheckable(), item.checkable);
        }
        QStringList layout;
        // Each menu becomes one line: its title, ": ", then its entries joined by " | ", with "-"
        // for a separator. One comparison then covers the menus' order, their items' order and the
        // separators.
        for (QAction* menu : dialog.MenuBar()->actions()) {
            QStringList entries;
            for (QAction* entry : menu->menu()->actions())
                entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
            layout << menu->text() + QStringLiteral(": ") + entries.join(QStringLiteral(" | "));
        }
        QCOMPARE(layout, (QStringList{
                             QString::fromUtf8("&File: &Open\u2026 | Open &Several\u2026 | Output &Folder\u2026 | - | "
                                               "&Reset Settings | - | &Quit"),
                             QStringLiteral("&Run: &Process File | - | Write &Final File Only | &Retime Instead of "
                                            "Smoothing"),
                             QString::fromUtf8("&View: &Show Intervals\u2026"),
                             QStringLiteral("&Help: &About Orvandel..."),
                         }));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The queued path is the answer the file dialog opened by Ctrl+O returns. Ctrl+Q then
        // hides the window.
        dialog.answers.push_back(QStringLiteral("/data/track7.qvt"));
        QTest::keyClick(&dialog, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(dialog.fileDialogs, 1);
        QCOMPARE(dialog.Fields().inputFileName, std::string("/data/track7.qvt"));
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!dialog.isVisible());
    }

    // Retiming instead of smoothing: the caption says so, and "Without
    // Binning" does not apply.
    void RetimeChoice() {
        MainDialog dialog;
        QCheckBox* withoutBinning = Check(dialog, ControlId::WithoutBinning);
        // Each trigger of Retime flips fields.retime. Turning it on adds " - Retiming" to
        // MainWindowCaption and disables WithoutBinning; the second trigger undoes all three.
        dialog.Action(Command::Retime)->trigger();
        QVERIFY(dialog.Fields().retime);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("%1 - Retiming").arg(QString::fromLatin1(MainWindowCaption)));
        QVERIFY(!withoutBinning->isEnabled());
        dialog.Action(Command::Retime)->trigger();
        QVERIFY(!dialog.Fields().retime);
        QCOMPARE(dialog.windowTitle(), QString::fromLatin1(MainWindowCaption));
        QVERIFY(withoutBinning->isEnabled());
    }

    // Several files: the field shows their count and the first one's name,
    // and the list is what a run processes.
    void SeveralFiles() {
        ScriptedMainDialog dialog;
        // severalFiles is the list that the scripted choice of several files hands back.
        dialog.severalFiles = QStringList{"/data/first.qvt", "/data/b.qvt", "/data/c.qvt", "/data/d.qvt",
                                          "/data/e.qvt"};
        dialog.Action(Command::OpenSeveral)->trigger();
        // The name field shows the count, the first file's base name and an ellipsis, while
        // inputFileNames keeps all five paths.
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), QString::fromUtf8("5 files: first.qvt, \u2026"));
        QCOMPARE(dialog.Fields().inputFileNames.size(), size_t{5});
        // A read leaves the list intact, and lastFolder becomes the folder the files came from,
        // "/data".
        QVERIFY(dialog.ExchangeData(ExchangeDirection::FromControls));
        QCOMPARE(dialog.Fields().inputFileNames.size(), size_t{5});
        QCOMPARE(dialog.Fields().lastFolder, std::string("/data"));
        // One file again.
        ChooseFile(dialog, "/other/one.qvt");
        QVERIFY(dialog.Fields().inputFileNames.empty());
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), QStringLiteral("/other/one.qvt"));
    }

    // A new file clears the results; an overriding frame period stays.
    void NewFileClearsResults() {
        ScriptedMainDialog dialog;
        ChooseFile(dialog, "/data/first.qvt");
        Check(dialog, ControlId::OverrideFrameRate)->click();
        Edit(dialog, ControlId::CalculatedFrameRate)->setText(QStringLiteral("20000"));
        // A result edit such as DuplicatesFound goes back to 0 on a new file, while the ticked
        // override keeps 20000.
        Edit(dialog, ControlId::DuplicatesFound)->setText(QStringLiteral("7"));
        ChooseFile(dialog, "/data/second.qvt");
        QCOMPARE(Edit(dialog, ControlId::DuplicatesFound)->text(), QStringLiteral("0"));
        QCOMPARE(Edit(dialog, ControlId::CalculatedFrameRate)->text(), QStringLiteral("20000"));
        // With the override unticked, the text put into the edit is not kept: the next file shows
        // 0.
        Check(dialog, ControlId::OverrideFrameRate)->click();
        Edit(dialog, ControlId::CalculatedFrameRate)->setText(QStringLiteral("16675"));
        ChooseFile(dialog, "/data/third.qvt");
        QCOMPARE(Edit(dialog, ControlId::CalculatedFrameRate)->text(), QStringLiteral("0"));
    }

    // The settings written by one window and read by the next: every tick,
    // parameter and choice, through a settings file of the test's own.
    void SettingsRoundTrip() {
        TempDir folder;
        ScriptedMainDialog first;
        ChooseFile(first, folder.File("track7.qvt"));
        for (int id : {ControlId::PerformDuplicateRemoval, ControlId::PerformOrderCorrection,
                       ControlId::PerformSmoothing, ControlId::WithoutBinning})
            Check(first, id)->setChecked(true);
        Edit(first, ControlId::MaxTimeInterval)->setText(QStringLiteral("5000"));
        Edit(first, ControlId::BacktrackRecords)->setText(QStringLiteral("77"));
        List(first, ControlId::FrameRateList)->setCurrentIndex(1);
        Check(first, ControlId::OverrideFrameRate)->click();
        Edit(first, ControlId::CalculatedFrameRate)->setText(QStringLiteral("33366.7"));
        first.Action(Command::FinalOnly)->trigger();
        first.Action(Command::Retime)->trigger();
        first.outputFolder = QString::fromStdString(folder.File("out"));
        first.Action(Command::OutputFolder)->trigger();
        // CurrentSettings captures every tick, parameter, list choice, menu check and folder set
        // above.
        const WindowSettings chosen = first.CurrentSettings();
        {
            // Leaving this block destroys the writing QSettings, which writes its changes to the
            // file before a second QSettings reads the same file.
            QSettings store(QString::fromStdString(folder.File("orvandel.conf")), QSettings::IniFormat);
            WriteWindowSettings(store, chosen);
        }
        QSettings store(QString::fromStdString(folder.File("orvandel.conf")), QSettings::IniFormat);
        const WindowSettings read = ReadWindowSettings(store);
        // Besides whole-struct equality, spot checks cover an integer, the fractional frame period
        // and both folders. lastFolder is the folder of the chosen file.
        QVERIFY(read == chosen);
        QCOMPARE(read.maxTimeInterval, 5000);
        QCOMPARE(read.overrideFramePeriod, 33366.7);
        QCOMPARE(read.outputFolder, folder.File("out"));
        QCOMPARE(read.lastFolder, folder.Path());

        MainDialog second;
        // Applying the read settings to a fresh window must give equal settings back and show
        // them. That includes the editable frame rate edit and the " - Retiming" caption.
        second.ApplySettings(read);
        QVERIFY(second.CurrentSettings() == chosen);
        QVERIFY(Check(second, ControlId::PerformOrderCorrection)->isChecked());
        QVERIFY(!Check(second, ControlId::PerformFieldsCorrection)->isChecked());
        QCOMPARE(Edit(second, ControlId::BacktrackRecords)->text(), QStringLiteral("77"));
        QCOMPARE(List(second, ControlId::FrameRateList)->currentIndex(), 1);
        QCOMPARE(Edit(second, ControlId::CalculatedFrameRate)->text(), QStringLiteral("33366.7"));
        QVERIFY(!Edit(second, ControlId::CalculatedFrameRate)->isReadOnly());
        QVERIFY(second.Action(Command::FinalOnly)->isChecked());
        QVERIFY(second.Action(Command::Retime)->isChecked());
        QVERIFY(second.windowTitle().endsWith(QStringLiteral(" - Retiming")));

        // Values of the wrong form keep their defaults.
        store.setValue(QStringLiteral("parameters/maxTimeInterval"), QStringLiteral("lots"));
        store.setValue(QStringLiteral("steps/orderCorrection"), QStringLiteral("maybe"));
        QCOMPARE(ReadWindowSettings(store).maxTimeInterval, 10000);
        QVERIFY(!ReadWindowSettings(store).order);

        // Reset Settings: back to how a window starts, but for the folder
        // the file dialogs open in.
        second.Action(Command::ResetSettings)->trigger();
        WindowSettings defaults;
        defaults.lastFolder = folder.Path();
        QVERIFY(second.CurrentSettings() == defaults);
        QCOMPARE(Edit(second, ControlId::CalculatedFrameRate)->text(), QStringLiteral("0"));
        QVERIFY(Edit(second, ControlId::CalculatedFrameRate)->isReadOnly());
        QCOMPARE(second.windowTitle(), QString::fromLatin1(MainWindowCaption));
    }

private:
    // Collects the text of every message shown during a test, in order. Tests compare it as a
    // whole.
    RecordingMessageSink recorded;
    // Owns the sink that sends messages into recorded. It is created in init and released in
    // cleanup, so each test starts with none.
    std::unique_ptr<ScopedMessageSink> messages;
};

// QTEST_MAIN supplies main, creates the application object the widgets need and runs every test
// slot. The .moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(MainDialogTest)
#include "MainDialogTest.moc"

// The main window on its own: controls at start, layout, tab order, reading
// and showing values, the file choice, the frame rate override and the keys.

#include <vector>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QtTest>

#include "UiTestSupport.h"
#include "platform/Message.h"
#include "ui/AboutBox.h"
#include "ui/MainApp.h"

using namespace orvandel;
using namespace orvandel::test;

namespace {

const std::vector<int> InputControls = {
    ControlId::OpenFile,         ControlId::InputFileName,           ControlId::PerformDuplicateRemoval,
    ControlId::MaxTimeInterval,  ControlId::BacktrackRecords,        ControlId::DuplicatesFound,
    ControlId::ProcessFile,      ControlId::PerformFieldsCorrection, ControlId::FrameRateList,
    ControlId::FieldsCorrected,  ControlId::PerformOrderCorrection,  ControlId::OutOfOrderFound,
    ControlId::PerformSmoothing, ControlId::CalculatedFrameRate,     ControlId::OverrideFrameRate,
    ControlId::WithoutBinning};

} // namespace

class MainDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() { messages = std::make_unique<ScopedMessageSink>(recorded); }
    void cleanup() {
        messages.reset();
        recorded.messages.clear();
        // No window outlives its test.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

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

        QComboBox* list = List(dialog, ControlId::FrameRateList);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("NTSC - 16675"));
        QCOMPARE(list->itemText(1), QStringLiteral("PAL - 20000"));
        QCOMPARE(list->currentIndex(), 0);
        QVERIFY(!list->isEditable());

        QVERIFY(!dialog.MainIcon().isNull());
        QVERIFY(!dialog.windowIcon().isNull());
    }

    // The tab stops are the controls that take input, in the window's order.
    void TabOrder() {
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

        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (qobject_cast<QLabel*>(child) || qobject_cast<QGroupBox*>(child))
                QCOMPARE(child->focusPolicy(), Qt::NoFocus);
    }

    // Every text fits into its control, every control lies inside the
    // window and inside the group box it belongs to, and no two controls
    // overlap.
    void Layout() {
        MainDialog dialog;
        const QRect window = dialog.rect();
        std::vector<QWidget*> controls;
        std::vector<QGroupBox*> groups;
        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow()) continue;
            QVERIFY2(window.contains(child->geometry()), qPrintable(child->objectName()));
            if (auto* group = qobject_cast<QGroupBox*>(child))
                groups.push_back(group);
            else
                controls.push_back(child);
            if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child))
                QVERIFY2(child->sizeHint().width() <= child->width(),
                         qPrintable(child->property("text").toString()));
        }
        QCOMPARE(groups.size(), size_t{4});
        QCOMPARE(controls.size(), size_t{16 + 7});

        for (size_t a = 0; a < controls.size(); ++a)
            for (size_t b = a + 1; b < controls.size(); ++b)
                QVERIFY2(!controls[a]->geometry().intersects(controls[b]->geometry()),
                         qPrintable(controls[a]->objectName() + QLatin1Char('/') + controls[b]->objectName()));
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
        QCOMPARE(grouped, 20);  // all but the two buttons and the file name
    }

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
        QTest::newRow("digits within 63 characters") << QString(62, ' ') + "7" << true << 7;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks") << "   " << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("sign and blank") << "- 5" << false << 0;
        QTest::newRow("digits after 63 characters") << QString(63, ' ') + "7" << false << 0;
        // scanf would hand back an arbitrary value: not read.
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("too small") << "-2147483649" << false << 0;
        QTest::newRow("far too large") << "99999999999999999999" << false << 0;
    }

    // Read through 1004, the last integer that a user edits, and 1003.
    void ReadInteger() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(int, value);
        for (int id : {ControlId::MaxTimeInterval, ControlId::BacktrackRecords}) {
            recorded.messages.clear();
            MainDialog dialog;
            Edit(dialog, id)->setText(text);
            QCOMPARE(dialog.ExchangeData(ExchangeDirection::FromControls), reads);
            const int32_t field =
                id == ControlId::MaxTimeInterval ? dialog.Fields().maxTimeInterval : dialog.Fields().backtrackRecords;
            if (reads) {
                QCOMPARE(field, value);
                QVERIFY(recorded.messages.empty());
            } else {
                QCOMPARE(field, id == ControlId::MaxTimeInterval ? 10000 : 120);
                QCOMPARE(recorded.messages, std::vector<std::string>{"Please enter an integer."});
            }
        }
    }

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
        Check(dialog, ControlId::OverrideFrameRate)->click();
        Edit(dialog, ControlId::CalculatedFrameRate)->setText(text);
        QCOMPARE(dialog.ExchangeData(ExchangeDirection::FromControls), reads);
        if (reads) {
            QCOMPARE(dialog.Fields().calculatedFrameRate, value);
            QVERIFY(recorded.messages.empty());
        } else {
            QCOMPARE(dialog.Fields().calculatedFrameRate, 0.0);
            QCOMPARE(recorded.messages, std::vector<std::string>{"Please enter a number."});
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
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Check(dialog, ControlId::PerformDuplicateRemoval)->setChecked(true);
        Edit(dialog, ControlId::MaxTimeInterval)->setText(QStringLiteral("5000"));
        Edit(dialog, ControlId::BacktrackRecords)->setText(QStringLiteral("lots"));
        Check(dialog, ControlId::PerformFieldsCorrection)->setChecked(true);
        Check(dialog, ControlId::OverrideFrameRate)->click();
        Edit(dialog, ControlId::CalculatedFrameRate)->setText(QStringLiteral("20000"));

        QVERIFY(!dialog.ExchangeData(ExchangeDirection::FromControls));
        QCOMPARE(recorded.messages, std::vector<std::string>{"Please enter an integer."});
        QCOMPARE(dialog.Fields().performDuplicateRemoval, 1);
        QCOMPARE(dialog.Fields().maxTimeInterval, 5000);
        QCOMPARE(dialog.Fields().backtrackRecords, 120);
        QCOMPARE(dialog.Fields().performFieldsCorrection, 0);
        QCOMPARE(dialog.Fields().calculatedFrameRate, 0.0);
        QLineEdit* failed = Edit(dialog, ControlId::BacktrackRecords);
        QCOMPARE(QApplication::focusWidget(), failed);
        QCOMPARE(failed->selectedText(), QStringLiteral("lots"));
        // The control keeps what was typed.
        QCOMPARE(failed->text(), QStringLiteral("lots"));
    }

    void ReadFailureOnNumberFocusesIt() {
        MainDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Check(dialog, ControlId::PerformSmoothing)->setChecked(true);
        Check(dialog, ControlId::OverrideFrameRate)->click();
        QLineEdit* edit = Edit(dialog, ControlId::CalculatedFrameRate);
        edit->setText(QStringLiteral("fast"));
        QVERIFY(!dialog.ExchangeData(ExchangeDirection::FromControls));
        QCOMPARE(recorded.messages, std::vector<std::string>{"Please enter a number."});
        QCOMPARE(dialog.Fields().performSmoothing, 1);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->selectedText(), QStringLiteral("fast"));
    }

    // Values outside 0 to 2 in a checkbox field are shown as not ticked.
    void CheckboxValues() {
        MainDialog dialog;
        QCheckBox* check = Check(dialog, ControlId::PerformOrderCorrection);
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
        ScriptedMainDialog dialog;
        Edit(dialog, ControlId::MaxTimeInterval)->setText(QStringLiteral("ten"));
        ChooseFile(dialog, "/data/track7.qvt");
        QCOMPARE(recorded.messages, std::vector<std::string>{"Please enter an integer."});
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
    // the input file, as if chosen with "Open .qvt File"; without one the
    // window starts empty.
    void FileFromCommandLine() {
        const QString name = QStringLiteral("/data/tr\u00e4ck 7.qvt");
        MainDialog dialog;
        ShowCommandLineFile(dialog, {QStringLiteral("orvandel"), name});
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), name);
        QCOMPARE(dialog.Fields().inputFileName, QFile::encodeName(name).toStdString());
        // Unticking the override shows the fields again: the name stays.
        Check(dialog, ControlId::OverrideFrameRate)->click();
        Check(dialog, ControlId::OverrideFrameRate)->click();
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), name);

        MainDialog empty;
        ShowCommandLineFile(empty, {QStringLiteral("orvandel")});
        QCOMPARE(Edit(empty, ControlId::InputFileName)->text(), QString());
        QVERIFY(recorded.messages.empty());
    }

    // Ticking the override makes 1014 editable and keeps its text; unticking
    // shows 0 and drops every change not yet read.
    void OverrideSwitch() {
        MainDialog dialog;
        QLineEdit* edit = Edit(dialog, ControlId::CalculatedFrameRate);
        QCheckBox* override = Check(dialog, ControlId::OverrideFrameRate);

        override->click();
        QVERIFY(override->isChecked());
        QVERIFY(!edit->isReadOnly());
        QVERIFY(dialog.Fields().overrideFrameRate);
        QCOMPARE(edit->text(), QStringLiteral("0"));

        edit->setText(QStringLiteral("20000"));
        QVERIFY(dialog.ExchangeData(ExchangeDirection::FromControls));
        QCOMPARE(dialog.Fields().calculatedFrameRate, 20000.0);
        Check(dialog, ControlId::PerformDuplicateRemoval)->setChecked(true);
        Edit(dialog, ControlId::MaxTimeInterval)->setText(QStringLiteral("7"));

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
        for (int id : {ControlId::MaxTimeInterval, ControlId::ProcessFile, ControlId::OpenFile}) {
            QWidget* control = dialog.Control(id);
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Return);
            QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
            QVERIFY(dialog.isVisible());
        }
        QVERIFY(recorded.messages.empty());
        QCOMPARE(dialog.fileDialogs, 0);

        QTest::keyClick(dialog.Control(ControlId::MaxTimeInterval), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void CloseBoxEndsWindow() {
        MainDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
    }

    // The window's context menu offers the about box.
    void AboutBoxFromContextMenu() {
        MainDialog dialog;
        QCOMPARE(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(dialog.actions().contains(dialog.AboutAction()));
        QCOMPARE(dialog.AboutAction()->text(), QStringLiteral("&About Orvandel..."));

        bool seen = false;
        QString title, version;
        bool hasIcon = false;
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
        QCOMPARE(version, QStringLiteral("Orvandel Version %1.%2.%3")
                              .arg(ORVANDEL_VERSION_MAJOR)
                              .arg(ORVANDEL_VERSION_MINOR)
                              .arg(ORVANDEL_VERSION_PATCH));
        QVERIFY(hasIcon);
    }

private:
    RecordingMessageSink recorded;
    std::unique_ptr<ScopedMessageSink> messages;
};

QTEST_MAIN(MainDialogTest)
#include "MainDialogTest.moc"

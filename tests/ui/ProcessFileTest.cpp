// "Process File" on small generated video tracker files: which corrections
// run, with which parameters and files, what the window shows afterwards,
// and how a run ends at a failing step.

#include <cerrno>
#include <memory>

#include <QApplication>
#include <QtTest>

#include "UiTestSupport.h"
#include "platform/FaultInjection.h"
#include "platform/Message.h"
#include "support/Fixture.h"
#include "ui/ProgressWindow.h"

using namespace orvandel;
using namespace orvandel::test;

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Records 0 and 2 with one frame period between them: process fields
// correction moves record 2 behind record 0 for NTSC, records 3 and 5 for PAL.
const std::vector<int64_t> FieldsTimestamps = {0, 1, 16675, 100000, 100001, 120000};

// Three records 16675 apart and a fourth that repeats the third's content
// 5 microseconds later, then two more: one duplicate.
RecordFileSpec OneDuplicate() {
    RecordFileSpec fileSpec;
    fileSpec.timestamps = {1000000, 1016675, 1033350, 1033355, 1050025, 1066700};
    fileSpec.contentIds = {0, 1, 2, 2, 4, 5};
    return fileSpec;
}

// The same with two duplicates.
RecordFileSpec TwoDuplicates() {
    RecordFileSpec fileSpec;
    fileSpec.timestamps = {1000000, 1000004, 1016675, 1033350, 1033355, 1050025};
    fileSpec.contentIds = {0, 0, 2, 3, 3, 5};
    return fileSpec;
}

} // namespace

class ProcessFileTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder = std::make_unique<TempDir>();
        messages = std::make_unique<ScopedMessageSink>(recorded);
    }
    void cleanup() {
        fault::Reset();
        messages.reset();
        recorded.messages.clear();
        folder.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Nothing ticked: no file is touched, the fields are shown again and the
    // run is complete.
    void NothingTicked() {
        const std::string input = WriteVideoFile(folder->File("track7.qvt"), {0, 16675, 33350});
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        Edit(dialog, ControlId::BacktrackRecords)->setText(QStringLiteral("77 records"));
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
        QCOMPARE(folder->List(), std::vector<std::string>{"track7.qvt"});
        QCOMPARE(Edit(dialog, ControlId::BacktrackRecords)->text(), QStringLiteral("77"));
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), QString::fromStdString(input));
    }

    // Duplicate removal refuses an empty name without a word, and nothing
    // after it runs.
    void DuplicateRemovalWithoutFile() {
        ScriptedMainDialog dialog;
        Check(dialog, ControlId::PerformDuplicateRemoval)->setChecked(true);
        Check(dialog, ControlId::PerformOrderCorrection)->setChecked(true);
        Check(dialog, ControlId::PerformSmoothing)->setChecked(true);
        Button(dialog, ControlId::ProcessFile)->click();
        QVERIFY(recorded.messages.empty());
        QVERIFY(folder->List().empty());
    }

    // Another step cannot open the empty name: it says so, and the run ends
    // without "Processing Complete".
    void OtherStepWithoutFile() {
        ScriptedMainDialog dialog;
        Check(dialog, ControlId::PerformOrderCorrection)->setChecked(true);
        Button(dialog, ControlId::ProcessFile)->click();
        QVERIFY(!recorded.messages.empty());
        QVERIFY(!Contains(recorded.messages, "Processing Complete"));
        QCOMPARE(Edit(dialog, ControlId::OutOfOrderFound)->text(), QStringLiteral("0"));
    }

    void FrameRateChoice_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<std::vector<int64_t>>("expected");
        const std::vector<int64_t> ntsc = {0, 1, 1, 100000, 100001, 120000};
        const std::vector<int64_t> pal = {0, 1, 16675, 100000, 100001, 100001};
        QTest::newRow("NTSC - 16675") << 0 << ntsc;
        QTest::newRow("PAL - 20000") << 1 << pal;
        QTest::newRow("no selection") << -1 << ntsc;
    }

    // Process fields correction gets 20000 for PAL and 16675 otherwise.
    void FrameRateChoice() {
        QFETCH(int, index);
        QFETCH(std::vector<int64_t>, expected);
        const std::string input = WriteVideoFile(folder->File("run.qvt"), FieldsTimestamps);
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        Check(dialog, ControlId::PerformFieldsCorrection)->setChecked(true);
        List(dialog, ControlId::FrameRateList)->setCurrentIndex(index);
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
        QCOMPARE(VideoTimestampsOf(folder->File("run_PrcFields.qvt")), expected);
        QCOMPARE(Edit(dialog, ControlId::FieldsCorrected)->text(), QStringLiteral("1"));
    }

    void SmoothingVariant_data() {
        QTest::addColumn<bool>("smoothing");
        QTest::addColumn<bool>("withoutBinning");
        QTest::addColumn<std::vector<std::string>>("files");
        QTest::newRow("with binning") << true << false
                                      << std::vector<std::string>{"track7.qvt", "track7_Smoothed.qvt"};
        QTest::newRow("without binning") << true << true
                                         << std::vector<std::string>{"track7.qvt", "track7_SmoothedNoBins.qvt"};
        QTest::newRow("no smoothing") << false << true << std::vector<std::string>{"track7.qvt"};
    }

    // Only smoothing ticked: it reads the chosen file itself, in the variant
    // that 1016 chooses, and shows the frame period it calculated.
    void SmoothingVariant() {
        QFETCH(bool, smoothing);
        QFETCH(bool, withoutBinning);
        QFETCH(std::vector<std::string>, files);
        const std::string input =
            WriteVideoFile(folder->File("track7.qvt"), {1000000, 1016675, 1033350, 1050025});
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        Check(dialog, ControlId::PerformSmoothing)->setChecked(smoothing);
        Check(dialog, ControlId::WithoutBinning)->setChecked(withoutBinning);
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
        QCOMPARE(folder->List(), files);
        QCOMPARE(Edit(dialog, ControlId::CalculatedFrameRate)->text(),
                 smoothing ? QStringLiteral("16675") : QStringLiteral("0"));
    }

    // With the override, smoothing uses the typed period, and the window
    // shows it afterwards. The run shows its real progress windows.
    void OverrideValueUsed() {
        const std::string input =
            WriteVideoFile(folder->File("track7.qvt"), {1000000, 1016675, 1033350, 1050025});
        ScriptedMainDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ChooseFile(dialog, input);
        Check(dialog, ControlId::PerformSmoothing)->setChecked(true);
        Check(dialog, ControlId::OverrideFrameRate)->click();
        Edit(dialog, ControlId::CalculatedFrameRate)->setText(QStringLiteral("20000"));
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
        QCOMPARE(VideoTimestampsOf(folder->File("track7_Smoothed.qvt")),
                 (std::vector<int64_t>{990025, 1010025, 1030025, 1050025}));
        QCOMPARE(Edit(dialog, ControlId::CalculatedFrameRate)->text(), QStringLiteral("20000"));
        QVERIFY(dialog.ProgressWindows().Window() == nullptr);
        QVERIFY(dialog.findChildren<ProgressWindow*>().isEmpty());
    }

    // Every step in turn, each reading what the step before it wrote.
    void WholeChain() {
        const std::string input = WriteRecordFile(folder->File("track7.qvt"), OneDuplicate());
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        for (int id : {ControlId::PerformDuplicateRemoval, ControlId::PerformFieldsCorrection,
                       ControlId::PerformOrderCorrection, ControlId::PerformSmoothing})
            Check(dialog, id)->setChecked(true);
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
        for (const char* name : {"track7_DupRem.qvt", "track7_DupEV.qev", "track7_DupRem_PrcFields.qvt",
                                 "track7_DupRem_PrcFields_OrdCor.qvt", "track7_DupRem_PrcFields_OrdCor_Smoothed.qvt"})
            QVERIFY2(FileExists(folder->File(name)), name);
        QCOMPARE(VideoTimestampsOf(folder->File("track7_DupRem.qvt")).size(), size_t{5});
        QCOMPARE(Edit(dialog, ControlId::DuplicatesFound)->text(), QStringLiteral("1"));
        QCOMPARE(Edit(dialog, ControlId::InputFileName)->text(), QString::fromStdString(input));
    }

    // A failing middle step: the files of the steps before it stay, nothing
    // after it runs, and the window shows no results: those of the run
    // before were another run's.
    void FailingMiddleStep() {
        const std::string first = WriteRecordFile(folder->File("first.qvt"), OneDuplicate());
        const std::string second = WriteRecordFile(folder->File("second.qvt"), TwoDuplicates());
        ScriptedMainDialog dialog;
        ChooseFile(dialog, first);
        for (int id : {ControlId::PerformDuplicateRemoval, ControlId::PerformFieldsCorrection,
                       ControlId::PerformOrderCorrection, ControlId::PerformSmoothing})
            Check(dialog, id)->setChecked(true);
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
        QCOMPARE(Edit(dialog, ControlId::DuplicatesFound)->text(), QStringLiteral("1"));
        const QString shownPeriod = Edit(dialog, ControlId::CalculatedFrameRate)->text();

        recorded.messages.clear();
        ChooseFile(dialog, second);
        fault::Scoped failure(fault::Operation::Create, ENOSPC, "second_DupRem_PrcFields_OrdCor");
        Button(dialog, ControlId::ProcessFile)->click();

        QVERIFY(!recorded.messages.empty());
        QVERIFY(!Contains(recorded.messages, "Processing Complete"));
        QVERIFY(FileExists(folder->File("second_DupRem.qvt")));
        QVERIFY(FileExists(folder->File("second_DupRem_PrcFields.qvt")));
        QVERIFY(!FileExists(folder->File("second_DupRem_PrcFields_OrdCor.qvt")));
        QVERIFY(!FileExists(folder->File("second_DupRem_PrcFields_OrdCor_Smoothed.qvt")));
        QCOMPARE(dialog.Fields().duplicatesFound, 0);
        QCOMPARE(Edit(dialog, ControlId::DuplicatesFound)->text(), QStringLiteral("0"));
        QVERIFY(shownPeriod != QStringLiteral("0"));
        QCOMPARE(Edit(dialog, ControlId::CalculatedFrameRate)->text(), QStringLiteral("0"));
        // A run on one file that failed has said why: no end message.
        QCOMPARE(dialog.endMessages.size(), size_t{1});
    }

    // An input shortened by another program while its records are copied:
    // the step fails with the one message that says so, its file is not
    // left, and the run ends without "Processing Complete".
    void InputShortenedWhileRead() {
        RecordFileSpec fileSpec;
        for (int64_t i = 0; i < 600; ++i) fileSpec.timestamps.push_back(1000000 + 33333 * i);
        const std::string input = WriteRecordFile(folder->File("cut.qvt"), fileSpec);
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        Check(dialog, ControlId::PerformOrderCorrection)->setChecked(true);
        fault::ArmInputChange(fault::InputChange::Truncate, "cut.qvt", HeaderSize + 300 * VideoRecordSize, 1);
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages,
                 std::vector<std::string>{"Error; the input file " + input +
                                          " changed while it was being read (another program shortened or rewrote "
                                          "it); processing stopped."});
        QCOMPARE(folder->List(), std::vector<std::string>{"cut.qvt"});
    }

    // A value that does not read is reported with its field's name, and
    // stops the run before anything is written.
    void UnreadableValueStopsTheRun() {
        const std::string input = WriteRecordFile(folder->File("track7.qvt"), OneDuplicate());
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        Check(dialog, ControlId::PerformDuplicateRemoval)->setChecked(true);
        Edit(dialog, ControlId::MaxTimeInterval)->setText(QString());
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages,
                 std::vector<std::string>{"Max Time Interval for Detection: please enter an integer."});
        QCOMPARE(folder->List(), std::vector<std::string>{"track7.qvt"});
        QVERIFY(dialog.endMessages.empty());
    }

private:
    RecordingMessageSink recorded;
    std::unique_ptr<ScopedMessageSink> messages;
    std::unique_ptr<TempDir> folder;
};

QTEST_MAIN(ProcessFileTest)
#include "ProcessFileTest.moc"

// A run from the window as a user has it now: on a worker thread, cancelled
// from the progress window at several moments or by closing the main
// window, over several files, with final-only, an output folder and
// retiming, and the message at its end.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include "UiTestSupport.h"
#include "platform/Message.h"
#include "support/Fixture.h"

using namespace orvandel;
using namespace orvandel::test;

namespace {

const char DuplicateSearch[] = "Duplicate Record Removal - Phase 1 of 2 - Searching for duplicates";
const char DuplicateWriting[] = "Duplicate Record Removal - Phase 2 of 2 - Writing new Video File";
const char FieldsPhase[] = "Process Fields Correction - Phase 1 of 1";
const char SmoothingWriting[] = "Record Smoothing - Phase 2 of 2 - Writing new Video File";

// Frames 33333 us apart with a duplicate and two records out of order
// (`records` is 300 or more).
RecordFileSpec SampleRecording(int records = 3000) {
    records = std::max(records, 300);
    RecordFileSpec fileSpec;
    for (int i = 0; i < records; ++i) {
        fileSpec.timestamps.push_back(10000000 + 33333LL * i);
        fileSpec.contentIds.push_back(i);
    }
    fileSpec.timestamps[101] = fileSpec.timestamps[100] + 5;
    fileSpec.contentIds[101] = 100;
    std::swap(fileSpec.timestamps[200], fileSpec.timestamps[201]);
    return fileSpec;
}

void TickAll(MainDialog& dialog) {
    for (int id : {ControlId::PerformDuplicateRemoval, ControlId::PerformFieldsCorrection,
                   ControlId::PerformOrderCorrection, ControlId::PerformSmoothing})
        Check(dialog, id)->setChecked(true);
}

// Notes the thread each message is shown on.
class ThreadNotingSink : public MessageSink {
public:
    void Show(const std::string& text) override {
        messages.push_back(text);
        threads.push_back(QThread::currentThread());
    }
    std::vector<std::string> messages;
    QList<QThread*> threads;
};

} // namespace

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

class RunWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder = std::make_unique<TempDir>();
        messages = std::make_unique<ScopedMessageSink>(recorded);
    }
    void cleanup() {
        messages.reset();
        recorded.messages.clear();
        recorded.threads.clear();
        folder.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void CancelFromProgressWindow_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("whenClosed");
        QTest::addColumn<QString>("way");
        QTest::addColumn<std::vector<std::string>>("kept");
        QTest::newRow("Cancel as the first step searches")
            << DuplicateSearch << false << "Cancel" << std::vector<std::string>{};
        QTest::newRow("Escape as the first video file is written")
            << DuplicateWriting << false << "Escape" << std::vector<std::string>{"track7_DupEV.qev"};
        QTest::newRow("close box between two steps")
            << DuplicateWriting << true << "close box"
            << std::vector<std::string>{"track7_DupEV.qev", "track7_DupRem.qvt"};
        QTest::newRow("Cancel in a step that writes as it decides")
            << FieldsPhase << false << "Cancel" << std::vector<std::string>{"track7_DupEV.qev", "track7_DupRem.qvt"};
    }

    // Cancel, Escape or the close box of the progress window as a phase
    // starts, or as one ends: the run stops there, the files completed
    // stay, nothing else is in the folder (no partial file, no temporary
    // one), "Processing cancelled" lists what was kept, and the results are
    // cleared.
    void CancelFromProgressWindow() {
        QFETCH(QString, caption);
        QFETCH(bool, whenClosed);
        QFETCH(QString, way);
        QFETCH(std::vector<std::string>, kept);
        const std::string input = WriteRecordFile(folder->File("track7.qvt"), SampleRecording());
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        TickAll(dialog);
        Edit(dialog, ControlId::DuplicatesFound)->setText(QStringLiteral("9"));
        QStringList shown;
        ProgressWindowWatcher watcher([&](ProgressWindow& window, bool closed) {
            if (!closed) shown << window.windowTitle();
            if (window.windowTitle() != caption || closed != whenClosed) return;
            QVERIFY(dialog.Running());
            if (way == QLatin1String("Cancel"))
                window.CancelButton()->click();
            else if (way == QLatin1String("Escape"))
                QTest::keyClick(&window, Qt::Key_Escape);
            else
                window.close();
        });
        Button(dialog, ControlId::ProcessFile)->click();

        QVERIFY(!dialog.Running());
        QVERIFY(shown.contains(caption));
        QVERIFY(!shown.contains(QString::fromLatin1(SmoothingWriting)));
        std::vector<std::string> listed = kept;
        listed.push_back("track7.qvt");
        std::sort(listed.begin(), listed.end());
        QCOMPARE(folder->List(), listed);
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing cancelled"});
        QCOMPARE(dialog.endMessages.size(), size_t{1});
        std::string details = kept.empty() ? "No file was kept." : "Files kept in " + folder->Path() + ":";
        for (const std::string& name : kept) details += "\n  " + name;
        QCOMPARE(dialog.endMessages[0].details, details);
        QCOMPARE(dialog.endMessages[0].folder, kept.empty() ? std::string() : folder->Path());
        QCOMPARE(Edit(dialog, ControlId::DuplicatesFound)->text(), QStringLiteral("0"));
        // The window is ready for the next run.
        QVERIFY(dialog.ClientArea()->isEnabled());
        QVERIFY(dialog.Action(Command::ProcessFile)->isEnabled());
    }

    void CloseDuringRun_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel and close") << true;
        QTest::newRow("go on") << false;
    }

    // Closing the main window during a run asks whether to cancel it: yes
    // stops the run and closes the window once it has stopped; no lets it
    // go on to its end.
    void CloseDuringRun() {
        QFETCH(bool, cancel);
        const std::string input = WriteRecordFile(folder->File("track7.qvt"), SampleRecording());
        ScriptedMainDialog dialog;
        dialog.cancelOnClose = cancel;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ChooseFile(dialog, input);
        TickAll(dialog);
        ProgressWindowWatcher watcher([&](ProgressWindow& window, bool closed) {
            if (!closed && window.windowTitle() == QLatin1String(DuplicateWriting)) dialog.close();
        });
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(dialog.cancelQuestions, 1);
        QCOMPARE(dialog.isVisible(), !cancel);
        if (cancel) {
            QVERIFY(dialog.endMessages.empty());
            QCOMPARE(folder->List(), (std::vector<std::string>{"track7.qvt", "track7_DupEV.qev"}));
        } else {
            QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
            QVERIFY(FileExists(folder->File("track7_DupRem_PrcFields_OrdCor_Smoothed.qvt")));
        }
    }

    // The question itself.
    void CloseQuestion() {
        const std::string input = WriteRecordFile(folder->File("track7.qvt"), SampleRecording(300));
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        Check(dialog, ControlId::PerformOrderCorrection)->setChecked(true);
        bool seen = false;
        QString text;
        ProgressWindowWatcher watcher([&](ProgressWindow&, bool closed) {
            if (closed || dialog.cancelQuestions > 0) return;
            HandleNextModal(
                [&](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    QVERIFY(box);
                    text = box->text();
                    box->button(QMessageBox::No)->click();
                },
                seen);
            dialog.reject();
        });
        Button(dialog, ControlId::ProcessFile)->click();
        QVERIFY(seen);
        QCOMPARE(text, QStringLiteral("A file is being processed. Cancel processing and close the window?"));
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
    }

    // Several files in turn: one that fails does not stop the others, each
    // progress window names its file, the messages are shown on the GUI
    // thread, and the end message lists each file's outcome and the files
    // written.
    void SeveralFiles() {
        const std::string first = WriteRecordFile(folder->File("first.qvt"), SampleRecording(300));
        const std::string missing = folder->File("missing.qvt");
        const std::string third = WriteRecordFile(folder->File("third.qvt"), SampleRecording(300));
        ScriptedMainDialog dialog;
        dialog.severalFiles = QStringList{QString::fromStdString(first), QString::fromStdString(missing),
                                          QString::fromStdString(third)};
        dialog.Action(Command::OpenSeveral)->trigger();
        Check(dialog, ControlId::PerformOrderCorrection)->setChecked(true);
        QStringList files;
        ProgressWindowWatcher watcher([&](ProgressWindow& window, bool closed) {
            if (!closed) files << window.FileLabel()->text();
        });
        Button(dialog, ControlId::ProcessFile)->click();

        QCOMPARE(files, (QStringList{"File 1 of 3", "File 3 of 3"}));
        QCOMPARE(recorded.messages.size(), size_t{2});
        QVERIFY(recorded.messages[0].find("missing.qvt") != std::string::npos);
        QCOMPARE(recorded.messages[1], std::string("Processing ended: 2 of 3 files complete"));
        for (QThread* thread : recorded.threads) QCOMPARE(thread, QApplication::instance()->thread());
        QCOMPARE(dialog.endMessages[0].details, "first.qvt: complete\n"
                                                "missing.qvt: ended early in Record Order Correction\n"
                                                "third.qvt: complete\n\n"
                                                "Files written in " + folder->Path() + ":\n"
                                                "  first_OrdCor.qvt\n"
                                                "  first_OrdCorEvOg.qev\n"
                                                "  first_OrdCorEvMod.qev\n"
                                                "  third_OrdCor.qvt\n"
                                                "  third_OrdCorEvOg.qev\n"
                                                "  third_OrdCorEvMod.qev");
        // The results are the last file's.
        QCOMPARE(Edit(dialog, ControlId::OutOfOrderFound)->text(), QStringLiteral("1"));
    }

    // Cancelled during the second of three files: the first file's outputs
    // stay, the third is not started.
    void SeveralFilesCancelled() {
        std::vector<QString> names;
        for (const char* name : {"a.qvt", "b.qvt", "c.qvt"})
            names.push_back(QString::fromStdString(WriteRecordFile(folder->File(name), SampleRecording(300))));
        ScriptedMainDialog dialog;
        dialog.severalFiles = QStringList{names[0], names[1], names[2]};
        dialog.Action(Command::OpenSeveral)->trigger();
        Check(dialog, ControlId::PerformOrderCorrection)->setChecked(true);
        ProgressWindowWatcher watcher([&](ProgressWindow& window, bool closed) {
            if (!closed && window.FileLabel()->text() == QLatin1String("File 2 of 3")) window.CancelButton()->click();
        });
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing cancelled"});
        QCOMPARE(dialog.endMessages[0].details, "a.qvt: complete\nb.qvt: cancelled\nc.qvt: not processed\n\n"
                                                "Files kept in " + folder->Path() + ":\n"
                                                "  a_OrdCor.qvt\n  a_OrdCorEvOg.qev\n  a_OrdCorEvMod.qev");
        QCOMPARE(folder->List(), (std::vector<std::string>{"a.qvt", "a_OrdCor.qvt", "a_OrdCorEvMod.qev",
                                                           "a_OrdCorEvOg.qev", "b.qvt", "c.qvt"}));
    }

    // A complete run's end message: the files written, their folder, and
    // smoothing's warning when it moved records by more than 1.5 periods.
    void EndMessageWithWarning() {
        // Every fifth frame dropped: the mean interval is a quarter too long,
        // and the records crowd into the grid's slots.
        std::vector<int64_t> timestamps;
        for (int i = 0; i < 400; ++i)
            if (i % 5 != 4) timestamps.push_back(10000000 + 33333LL * i);
        const std::string input = WriteVideoFile(folder->File("track7.qvt"), timestamps);
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        Check(dialog, ControlId::PerformSmoothing)->setChecked(true);
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
        const EndMessage& end = dialog.endMessages.at(0);
        QCOMPARE(end.folder, folder->Path());
        const std::string written = "Files written in " + folder->Path() + ":\n  track7_Smoothed.qvt\n\nWarnings:\n"
                                    "  smoothing moved a record by ";
        QCOMPARE(end.details.substr(0, written.size()), written);
        QVERIFY(end.details.find("retiming keeps each record within the jitter of its time") != std::string::npos);
        QVERIFY(end.warnings);
    }

    // Write Final File Only and an output folder that does not exist yet:
    // the folder is made, and only the last video file and the event files
    // are written, into it.
    void FinalOnlyIntoOutputFolder() {
        const std::string input = WriteRecordFile(folder->File("track7.qvt"), SampleRecording(300));
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        TickAll(dialog);
        dialog.Action(Command::FinalOnly)->trigger();
        dialog.outputFolder = QString::fromStdString(folder->File("out/put"));
        dialog.Action(Command::OutputFolder)->trigger();
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
        QCOMPARE(folder->List(), (std::vector<std::string>{"out", "track7.qvt"}));
        std::vector<std::string> outputs;
        for (const auto& entry : std::filesystem::directory_iterator(folder->File("out/put")))
            outputs.push_back(entry.path().filename().string());
        std::sort(outputs.begin(), outputs.end());
        QCOMPARE(outputs, (std::vector<std::string>{"track7_DupEV.qev", "track7_DupRem_PrcFields_OrdCorEvMod.qev",
                                                    "track7_DupRem_PrcFields_OrdCorEvOg.qev",
                                                    "track7_DupRem_PrcFields_OrdCor_Smoothed.qvt"}));
        QCOMPARE(dialog.endMessages[0].folder, folder->File("out/put"));
    }

    // An output folder that cannot be made stops the run before anything is
    // written.
    void OutputFolderCannotBeMade() {
        const std::string input = WriteRecordFile(folder->File("track7.qvt"), SampleRecording(300));
        WriteFileBytes(folder->File("file"), {1});
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        Check(dialog, ControlId::PerformOrderCorrection)->setChecked(true);
        dialog.outputFolder = QString::fromStdString(folder->File("file/out"));
        dialog.Action(Command::OutputFolder)->trigger();
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Error; the output folder " + folder->File("file/out") +
                                                             " could not be created (Not a directory). Nothing was "
                                                             "written."});
        QCOMPARE(folder->List(), (std::vector<std::string>{"file", "track7.qvt"}));
    }

    void Retiming_data() {
        QTest::addColumn<QString>("override");
        QTest::newRow("fitted from the file") << QString();
        QTest::newRow("from a nominal period") << "33300";
    }

    // With retiming chosen, "Perform Record Smoothing" retimes (whatever
    // "Without Binning" says), the caption ends in " - Retiming", and the
    // field shows the fitted period afterwards, also when an overriding one
    // was its start.
    void Retiming() {
        QFETCH(QString, override);
        const std::string input = WriteRecordFile(folder->File("track7.qvt"), SampleRecording(300));
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        dialog.Action(Command::Retime)->trigger();
        Check(dialog, ControlId::PerformSmoothing)->setChecked(true);
        Check(dialog, ControlId::WithoutBinning)->setChecked(true);
        if (!override.isEmpty()) {
            Check(dialog, ControlId::OverrideFrameRate)->click();
            Edit(dialog, ControlId::CalculatedFrameRate)->setText(override);
        }
        QStringList captions;
        ProgressWindowWatcher watcher([&](ProgressWindow& window, bool closed) {
            if (!closed) captions << window.windowTitle();
        });
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});
        QCOMPARE(captions, (QStringList{"Retiming - Phase 1 of 2 - Fitting the Frame Clock",
                                        "Retiming - Phase 2 of 2 - Writing new Video File"}));
        QCOMPARE(folder->List(), (std::vector<std::string>{"track7.qvt", "track7_Retimed.qvt"}));
        const double shown = Edit(dialog, ControlId::CalculatedFrameRate)->text().toDouble();
        QVERIFY2(std::abs(shown - 33333.0) < 1.0, qPrintable(Edit(dialog, ControlId::CalculatedFrameRate)->text()));
    }

    // The end message's box: the text as plain text, OK, and "Open Folder",
    // which opens the folder in the desktop's file manager.
    void EndMessageBox() {
        EndMessage message{"Processing Complete", "Files written in /data/<run>:\n  a_OrdCor.qvt", "/data/<run>",
                           false};
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        for (const bool open : {false, true}) {
            bool seen = false;
            HandleNextModal(
                [&](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    QVERIFY(box);
                    QCOMPARE(box->windowTitle(), QStringLiteral("orvandel"));
                    QCOMPARE(box->text(), QString::fromStdString(message.Text()));
                    QCOMPARE(box->textFormat(), Qt::PlainText);
                    QCOMPARE(box->icon(), QMessageBox::Information);
                    auto* folderButton = box->findChild<QPushButton*>(QStringLiteral("openFolder"));
                    QVERIFY(folderButton);
                    QCOMPARE(folderButton->text(), QStringLiteral("Open Folder"));
                    if (open)
                        folderButton->click();
                    else
                        box->button(QMessageBox::Ok)->click();
                },
                seen);
            ShowEndMessageBox(nullptr, message);
            QVERIFY(seen);
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data/<run>"))});
    }

    // What the end message says, for runs made up of results.
    void EndMessageTexts() {
        auto complete = [](std::vector<std::string> outputs) {
            RunResult result;
            result.outputs = std::move(outputs);
            return result;
        };
        RunResult failed;
        failed.status = ChainStatus::StepFailed;
        failed.failedStep = StepKind::Fields;
        RunResult partial = complete({"/in/a_DupRem.qvt"});
        partial.warnings.push_back({WarningCode::PartialRecord, "shown during the run", true});
        partial.warnings.push_back({WarningCode::SmoothingShift, "moved", false});

        // One file that failed: its messages said why.
        QVERIFY(!EndMessageFor({{"/in/a.qvt", true, failed}}));
        // One file, nothing written.
        std::optional<EndMessage> none = EndMessageFor({{"/in/a.qvt", true, complete({})}});
        QVERIFY(none);
        QCOMPARE(none->Text(), std::string("Processing Complete"));
        QVERIFY(none->folder.empty());
        // Warnings not shown yet, files by folder.
        std::optional<EndMessage> two = EndMessageFor(
            {{"/in/a.qvt", true, partial}, {"/in/b.qvt", true, complete({"/out/b_DupRem.qvt", "/in/x.qev"})}});
        QVERIFY(two);
        QCOMPARE(two->Text(), std::string("Processing Complete\n\n"
                                          "a.qvt: complete\nb.qvt: complete\n\n"
                                          "Files written in /in:\n  a_DupRem.qvt\n  x.qev\n\n"
                                          "Files written in /out:\n  b_DupRem.qvt\n\n"
                                          "Warnings:\n  a.qvt: moved"));
        QCOMPARE(two->folder, std::string("/in"));
    }

private:
    ThreadNotingSink recorded;
    std::unique_ptr<ScopedMessageSink> messages;
    std::unique_ptr<TempDir> folder;
};

QTEST_MAIN(RunWindowTest)
#include "RunWindowTest.moc"

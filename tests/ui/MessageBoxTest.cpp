// The message box: a modal box with the text, one OK button and the
// exclamation icon, titled with the program's name, that holds the caller
// until OK is pressed.

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QtTest>

#include <thread>

#include "UiTestSupport.h"
#include "platform/ParallelScan.h"
#include "ui/MessageBoxSink.h"

using namespace orvandel;
using namespace orvandel::test;

// The window's sink, noting the thread of each box it shows.
class ThreadNotingBoxSink : public MessageBoxSink {
public:
    using MessageBoxSink::MessageBoxSink;
    void Show(const std::string& text) override {
        threads.push_back(QThread::currentThread());
        MessageBoxSink::Show(text);
    }
    QList<QThread*> threads;
};

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    void Show_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Processing Complete";
        QTest::newRow("markup is text") << "Error opening file <b>/data/a<1>.qvt</b>; error code:2";
    }

    void Show() {
        QFETCH(QString, text);
        MainDialog window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        MessageBoxSink sink(&window);
        ScopedMessageSink installed(sink);

        bool seen = false;
        bool okPressed = false;
        HandleNextModal(
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                QCOMPARE(box->windowTitle(), QStringLiteral("orvandel"));
                QCOMPARE(box->text(), text);
                QCOMPARE(box->textFormat(), Qt::PlainText);
                QCOMPARE(box->icon(), QMessageBox::Warning);
                QCOMPARE(box->buttons().size(), 1);
                QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
                QVERIFY(box->isModal());
                QCOMPARE(box->parentWidget(), &window);
                okPressed = true;
                box->button(QMessageBox::Ok)->click();
            },
            seen);
        ShowMessage(text.toStdString());
        // Show returned only after OK was pressed.
        QVERIFY(seen);
        QVERIFY(okPressed);
    }

    // A message raised on the scan's second half, which the GUI thread waits
    // for, is shown in a box on the GUI thread once the scan has joined.
    void ScanSecondHalfMessageShownOnTheGuiThread() {
        MainDialog window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ThreadNotingBoxSink sink(&window);
        ScopedMessageSink installed(sink);
        const auto gui = std::this_thread::get_id();
        bool raisedOffTheGuiThread = false;
        bool seen = false;
        QString shown;
        HandleNextModal([&](QWidget* modal) { shown = qobject_cast<QMessageBox*>(modal)->text(); }, seen);
        ScanInPieces<int>(
            0, 4, ScanPlan{1, 2},
            [&](int64_t begin, int64_t) {
                if (begin == 3) {
                    raisedOffTheGuiThread = std::this_thread::get_id() != gui;
                    ShowMessage("Error; the records of a.qvt could not be read.");
                }
                return 0;
            },
            [](int&&) {});
        QVERIFY(raisedOffTheGuiThread);
        QVERIFY(seen);
        QCOMPARE(shown, QStringLiteral("Error; the records of a.qvt could not be read."));
        QCOMPARE(sink.threads, QList<QThread*>{qApp->thread()});
    }

    // ReportMessage shows its line in the same box.
    void ReportedNumber() {
        MessageBoxSink sink;
        ScopedMessageSink installed(sink);
        bool seen = false;
        QString shown;
        HandleNextModal([&](QWidget* modal) { shown = qobject_cast<QMessageBox*>(modal)->text(); }, seen);
        ReportMessage("Error creating file mapping, last error = ", 5);
        QVERIFY(seen);
        QCOMPARE(shown, QStringLiteral("Error creating file mapping, last error = 5"));
    }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"

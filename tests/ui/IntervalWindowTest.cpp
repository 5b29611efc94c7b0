// "Show Intervals..." in the window's menu and the chart window it opens:
// which files it draws, that it leaves the main window usable, that it is
// unavailable during a run, and "Save Image...".

#include <memory>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QtTest>

#include "UiTestSupport.h"
#include "platform/Message.h"
#include "support/Fixture.h"
#include "ui/IntervalChartWindow.h"

using namespace orvandel;
using namespace orvandel::test;

namespace {

// Frames 33333 us apart with one backward jump.
const std::vector<int64_t> Timestamps = {1000000, 1033333, 1066666, 1050000, 1100000, 1133333, 1166666};

std::vector<IntervalChartWindow*> ChartWindows(const MainDialog& dialog) {
    std::vector<IntervalChartWindow*> windows;
    for (auto* window : dialog.findChildren<IntervalChartWindow*>()) windows.push_back(window);
    return windows;
}

std::vector<std::string> FileNames(const IntervalChartWindow& window) {
    std::vector<std::string> names;
    for (size_t i = 0; i < window.Figure().FileCount(); ++i) names.push_back(window.Figure().File(i).name);
    return names;
}

// Notes whether "Show Intervals..." could be chosen when a message came.
class EntryStateSink : public MessageSink {
public:
    explicit EntryStateSink(const MainDialog& shown) : dialog(shown) {}
    void Show(const std::string&) override { enabled.push_back(dialog.ShowIntervalsAction()->isEnabled()); }
    const MainDialog& dialog;
    std::vector<bool> enabled;
};

// "Save Image..." answers with a name given beforehand.
class ScriptedChartWindow : public IntervalChartWindow {
public:
    using IntervalChartWindow::IntervalChartWindow;
    QString answer;

protected:
    std::optional<QString> ChooseImageFile() override { return answer; }
};

} // namespace

class IntervalWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder = std::make_unique<TempDir>();
        messages = std::make_unique<ScopedMessageSink>(recorded);
    }
    void cleanup() {
        messages.reset();
        recorded.messages.clear();
        folder.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // The entry sits on the window's context menu beside the about box and
    // opens a chart of the chosen file that leaves the main window usable.
    void ShowsChosenFile() {
        const std::string input = WriteVideoFile(folder->File("track.qvt"), Timestamps);
        ScriptedMainDialog dialog;
        dialog.show();
        const QList<QAction*> actions = dialog.actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0], dialog.ShowIntervalsAction());
        QCOMPARE(actions[1], dialog.AboutAction());
        QCOMPARE(dialog.ShowIntervalsAction()->text(), QString::fromUtf8("&Show Intervals\u2026"));

        ChooseFile(dialog, input);
        dialog.ShowIntervalsAction()->trigger();
        QVERIFY(recorded.messages.empty());
        const std::vector<IntervalChartWindow*> windows = ChartWindows(dialog);
        QCOMPARE(windows.size(), size_t{1});
        IntervalChartWindow& window = *windows.front();
        QCOMPARE(FileNames(window), std::vector<std::string>{input});
        QCOMPARE(window.Figure().Summary(0).negative, int64_t{1});
        QVERIFY(window.isWindow());
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowModality(), Qt::NonModal);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(window.SaveButton()->text(), QString::fromUtf8("Save Image\u2026"));

        // It can be resized, and the figure follows.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(700, 500);
        QTRY_COMPARE(window.FigureSize().width(), 700);
        QVERIFY(window.FigureSize().height() < 500);

        // Another chart may be opened beside it.
        dialog.ShowIntervalsAction()->trigger();
        QCOMPARE(ChartWindows(dialog).size(), size_t{2});
    }

    // After a complete run the chart shows the input and the file written
    // last, with the frame period smoothing used; a newly chosen file is
    // shown alone.
    void ShowsInputAndResultAfterRun() {
        const std::string input = WriteVideoFile(folder->File("track.qvt"), Timestamps);
        ScriptedMainDialog dialog;
        ChooseFile(dialog, input);
        Check(dialog, ControlId::PerformOrderCorrection)->setChecked(true);
        Check(dialog, ControlId::PerformSmoothing)->setChecked(true);
        Button(dialog, ControlId::ProcessFile)->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Processing Complete"});

        dialog.ShowIntervalsAction()->trigger();
        std::vector<IntervalChartWindow*> windows = ChartWindows(dialog);
        QCOMPARE(windows.size(), size_t{1});
        QCOMPARE(FileNames(*windows.front()),
                 (std::vector<std::string>{input, folder->File("track_OrdCor_Smoothed.qvt")}));
        QCOMPARE(windows.front()->Figure().FramePeriod(), dialog.Fields().calculatedFrameRate);
        QCOMPARE(windows.front()->Figure().Summary(1).negative, int64_t{0});
        windows.front()->close();
        QTRY_VERIFY(ChartWindows(dialog).empty());

        const std::string other = WriteVideoFile(folder->File("other.qvt"), Timestamps);
        ChooseFile(dialog, other);
        dialog.ShowIntervalsAction()->trigger();
        windows = ChartWindows(dialog);
        QCOMPARE(windows.size(), size_t{1});
        QCOMPARE(FileNames(*windows.front()), std::vector<std::string>{other});
    }

    // A file that cannot be read gives the data file layer's messages, as
    // `info` gives them, and no chart.
    void UnreadableFile() {
        ScriptedMainDialog dialog;
        ChooseFile(dialog, folder->File("missing.qvt"));
        dialog.ShowIntervalsAction()->trigger();
        QCOMPARE(recorded.messages, std::vector<std::string>{"Error opening file; microsoft error code:2 (" +
                                                             folder->File("missing.qvt") +
                                                             ": No such file or directory)"});
        QVERIFY(ChartWindows(dialog).empty());
    }

    // The entry cannot be chosen while the chain runs, and can be again after.
    void DisabledDuringRun() {
        ScriptedMainDialog dialog;
        EntryStateSink states(dialog);
        ScopedMessageSink during(states);
        // Order correction cannot open the empty name and says so mid-run.
        Check(dialog, ControlId::PerformOrderCorrection)->setChecked(true);
        Button(dialog, ControlId::ProcessFile)->click();
        QVERIFY(!states.enabled.empty());
        for (bool enabled : states.enabled) QVERIFY(!enabled);
        QVERIFY(dialog.ShowIntervalsAction()->isEnabled());
    }

    // "Save Image..." writes what the window shows, as PNG or SVG by the
    // name's extension; another extension is refused with a message.
    void SaveImage() {
        const std::string input = WriteVideoFile(folder->File("track.qvt"), Timestamps);
        std::optional<IntervalFigure> figure = LoadIntervalFigure({input});
        QVERIFY(figure.has_value());
        ScriptedChartWindow window(std::move(*figure));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(640, 480);
        QTRY_COMPARE(window.FigureSize().width(), 640);

        window.answer = QString::fromStdString(folder->File("chart.png"));
        window.SaveButton()->click();
        QImage saved(window.answer);
        QCOMPARE(saved.size(), window.FigureSize());

        window.answer = QString::fromStdString(folder->File("chart.svg"));
        window.SaveButton()->click();
        QFile svg(window.answer);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("<svg"));
        QVERIFY(recorded.messages.empty());

        window.answer = QString::fromStdString(folder->File("chart.jpg"));
        window.SaveButton()->click();
        QCOMPARE(recorded.messages.size(), size_t{1});
        QVERIFY(!FileExists(folder->File("chart.jpg")));
    }

private:
    std::unique_ptr<TempDir> folder;
    RecordingMessageSink recorded;
    std::unique_ptr<ScopedMessageSink> messages;
};

QTEST_MAIN(IntervalWindowTest)
#include "IntervalWindowTest.moc"

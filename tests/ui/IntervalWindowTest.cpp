// "Show Intervals..." in the window's menu and the chart window it opens:
// which files it draws, that it leaves the main window usable, that it is
// unavailable during a run, "Save Image...", zooming and moving its time
// axis with the mouse and Home, and closing it with the keyboard.

#include <cmath>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>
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

// 3000 frames 33333 us apart, 100 s in all.
std::vector<int64_t> Frames() {
    std::vector<int64_t> timestamps;
    for (int64_t i = 0; i < 3000; ++i) timestamps.push_back(1000000 + i * 33333);
    return timestamps;
}

double Span(const TimeRange& range) { return static_cast<double>(range.last - range.first); }

// Turns the wheel of a mouse over `x`, `y` of `view` by `steps` steps.
void Wheel(IntervalFigureView& view, int x, int y, int steps) {
    const QPointF at(x, y);
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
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

        window.answer = QString::fromStdString(folder->File("chart.PDF"));
        window.SaveButton()->click();
        QVERIFY(ReadFileBytes(folder->File("chart.PDF")).size() > 4);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(ReadFileBytes(folder->File("chart.PDF")).data()), 5),
                 QByteArray("%PDF-"));
        QVERIFY(recorded.messages.empty());

        window.answer = QString::fromStdString(folder->File("chart.jpg"));
        window.SaveButton()->click();
        QCOMPARE(recorded.messages, std::vector<std::string>{"The image could not be saved as " +
                                                             folder->File("chart.jpg") +
                                                             ": its name must end in .png, .svg or .pdf."});
        QVERIFY(!FileExists(folder->File("chart.jpg")));

        // Zoomed, it saves the times it shows.
        window.View()->ZoomAt(window.FigureSize().width() / 2, 0.25);
        window.answer = QString::fromStdString(folder->File("zoomed.png"));
        window.SaveButton()->click();
        QCOMPARE(QImage(window.answer).convertToFormat(QImage::Format_RGB32),
                 window.Figure().ToImage(window.FigureSize(), 1.0, window.View()->Visible()));
    }

    // The wheel zooms around the time under the pointer, a left drag zooms
    // to the times it spans, a middle drag or a left drag with Shift moves
    // them, always within the file's times; Home shows them all. Each
    // change is drawn anew.
    void ZoomAndMove() {
        const std::string input = WriteVideoFile(folder->File("track.qvt"), Frames());
        std::optional<IntervalFigure> figure = LoadIntervalFigure({input});
        QVERIFY(figure.has_value());
        ScriptedChartWindow window(std::move(*figure));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.resize(900, 700);
        QTRY_COMPARE(window.FigureSize().width(), 900);
        IntervalFigureView& view = *window.View();
        const TimeRange all = window.Figure().FullRange();
        QCOMPARE(view.VisibleRange(), all);
        QVERIFY(!view.Visible().has_value());
        const QRect plot = window.Figure().TimePlot(view.size());
        const int y = plot.center().y();
        // The time at a pixel column of the plot when `range` is shown.
        auto timeAt = [&](int x, const TimeRange& range) {
            return static_cast<double>(range.first) +
                   static_cast<double>(x - plot.left()) / plot.width() * Span(range);
        };

        // The wheel: a step in shows 0.8 of the times, the time under the
        // pointer staying under it; two steps out show them all again.
        const int x = plot.left() + plot.width() / 4;
        const double anchor = timeAt(x, all);
        Wheel(view, x, y, 1);
        TimeRange shown = view.VisibleRange();
        QVERIFY(std::fabs(Span(shown) - 0.8 * Span(all)) <= 2.0);
        QVERIFY(std::fabs(timeAt(x, shown) - anchor) <= 2.0);
        QTRY_COMPARE(view.DrawnRange(), std::optional<TimeRange>(shown));
        Wheel(view, x, y, -2);
        QVERIFY(!view.Visible().has_value());

        // A left drag over a quarter of the plot shows its times.
        const int from = plot.left() + plot.width() / 2, to = plot.left() + plot.width() * 3 / 4;
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
        QTest::mouseMove(&view, QPoint((from + to) / 2, y));
        QTest::mouseMove(&view, QPoint(to, y));
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(to, y));
        shown = view.VisibleRange();
        QVERIFY(std::fabs(static_cast<double>(shown.first) - timeAt(from, all)) <= 2.0);
        QVERIFY(std::fabs(static_cast<double>(shown.last) - timeAt(to, all)) <= 2.0);
        QTRY_COMPARE(view.DrawnRange(), std::optional<TimeRange>(shown));
        // A click is no drag.
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
        QCOMPARE(view.VisibleRange(), shown);

        // Dragging to the right by a tenth of the plot shows earlier times,
        // with the middle button or with Shift and the left one alike.
        const int tenth = plot.width() / 10;
        for (const auto& [button, modifiers] : {std::pair{Qt::MiddleButton, Qt::KeyboardModifiers(Qt::NoModifier)},
                                                std::pair{Qt::LeftButton, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            const TimeRange before = view.VisibleRange();
            QTest::mousePress(&view, button, modifiers, QPoint(from, y));
            QTest::mouseMove(&view, QPoint(from + tenth, y));
            QTest::mouseRelease(&view, button, modifiers, QPoint(from + tenth, y));
            const TimeRange after = view.VisibleRange();
            const double shift = static_cast<double>(tenth) / plot.width() * Span(before);
            QVERIFY(std::fabs(static_cast<double>(before.first - after.first) - shift) <= 2.0);
            QVERIFY(std::fabs(Span(after) - Span(before)) <= 2.0);
        }
        // Not beyond the first record.
        view.PanBy(plot.width() * 10);
        QCOMPARE(view.VisibleRange().first, all.first);
        QVERIFY(std::fabs(Span(view.VisibleRange()) - Span(shown)) <= 2.0);

        // Home shows every time again.
        QTest::keyClick(&window, Qt::Key_Home);
        QVERIFY(!view.Visible().has_value());
        QTRY_COMPARE(view.DrawnRange(), std::optional<TimeRange>(all));

        // Zooming in stops at a millisecond.
        for (int step = 0; step < 100; ++step) Wheel(view, x, y, 1);
        QCOMPARE(Span(view.VisibleRange()), static_cast<double>(IntervalFigureView::MinimumSpan));
    }

    // Esc and Ctrl+W close the chart window.
    void KeysClose_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
    void KeysClose() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        const std::string input = WriteVideoFile(folder->File("track.qvt"), Timestamps);
        std::optional<IntervalFigure> figure = LoadIntervalFigure({input});
        QVERIFY(figure.has_value());
        QPointer<IntervalChartWindow> window = new IntervalChartWindow(std::move(*figure));
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, static_cast<Qt::Key>(key), modifiers);
        QTRY_VERIFY(window.isNull());
    }

private:
    std::unique_ptr<TempDir> folder;
    RecordingMessageSink recorded;
    std::unique_ptr<ScopedMessageSink> messages;
};

QTEST_MAIN(IntervalWindowTest)
#include "IntervalWindowTest.moc"

// The progress window: where it appears, how large it is, what it shows,
// and that it draws itself while the user interface thread is busy.

#include <memory>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "UiTestSupport.h"
#include "ui/DialogUnits.h"
#include "ui/ProgressWindow.h"

using namespace orvandel;
using namespace orvandel::test;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

} // namespace

class ProgressWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        owner = std::make_unique<MainDialog>();
        owner->move(140, 90);
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
        cancels = 0;
        sink = std::make_unique<ProgressWindowSink>(owner.get(), [this] { ++cancels; }, owner->ClientArea());
        installed = std::make_unique<ScopedProgressSink>(*sink);
    }
    void cleanup() {
        installed.reset();
        sink.reset();
        owner.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Created hidden, owned by the main window, at the top-left corner of
    // its client area (below the menu bar), 336 dialog units wide with the
    // bar filling its top 14 and a row below for the file and the Cancel
    // button; gone with the dialog object.
    void WindowLifetime() {
        {
            ProgressDialog dialog;
            ProgressWindow* window = sink->Window();
            QVERIFY(window);
            QVERIFY(!window->isVisible());
            QCOMPARE(window->parentWidget(), owner.get());
            QVERIFY(window->isWindow());

            dialog.SetCaption("Record Order Correction - Phase 1 of 1");
            dialog.SetRange(0, 1000);
            dialog.Show();
            QVERIFY(window->isVisible());
            QCOMPARE(window->windowTitle(), QStringLiteral("Record Order Correction - Phase 1 of 1"));
            QCOMPARE(window->pos(), owner->ClientArea()->mapToGlobal(QPoint(0, 0)));
            const DialogUnits units(window->font());
            QCOMPARE(window->size(), units.ToPixels(336, 33));
            QCOMPARE(window->Bar()->geometry(), units.ToPixels(0, 0, 336, 14));
            QCOMPARE(window->CancelButton()->text(), QStringLiteral("Cancel"));
            QVERIFY(window->rect().contains(window->CancelButton()->geometry()));
            QVERIFY(!window->CancelButton()->geometry().intersects(window->Bar()->geometry()));
            QVERIFY(!window->CancelButton()->geometry().intersects(window->FileLabel()->geometry()));
            QCOMPARE(window->FileLabel()->text(), QString());
            QVERIFY(!window->Bar()->isTextVisible());
            QVERIFY(window->Bar()->value() < window->Bar()->minimum());  // empty
        }
        QVERIFY(sink->Window() == nullptr);
        QVERIFY(owner->findChildren<ProgressWindow*>().isEmpty());
    }

    // The bar follows the thresholds, and it is painted at once, with no
    // event loop running, whenever it moves.
    void BarDrawnAtThresholds() {
        ProgressDialog dialog;
        dialog.SetCaption("Duplicate Record Removal - Phase 1 of 2 - Searching for duplicates");
        dialog.SetRange(0, 1000);
        dialog.Show();
        QProgressBar* bar = sink->Window()->Bar();
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 1000);
        PaintCounter paints(bar);

        dialog.SetPos(5);
        QCOMPARE(paints.count, 0);
        QCOMPARE(bar->value(), -1);
        // 500 moves the bar; the threshold only reaches 40, so 501 (less
        // than a pixel further) is drawn as well.
        for (int position : {20, 500, 501}) {
            const int before = paints.count;
            dialog.SetPos(position);
            QCOMPARE(bar->value(), position);
            QVERIFY(paints.count > before);
        }
    }

    // The window is drawn when it is shown, before the phase takes the
    // thread.
    void PaintedWhenShown() {
        ProgressDialog dialog;
        dialog.SetCaption("Process Fields Correction - Phase 1 of 1");
        dialog.SetRange(0, 10);
        PaintCounter paints(sink->Window());
        dialog.Show();
        QVERIFY(sink->Window()->windowHandle()->isExposed());
        QVERIFY(paints.count >= 1);
    }

    // An empty file: the bar stays empty rather than turning into a busy
    // indicator.
    void EmptyRange() {
        ProgressDialog dialog;
        dialog.SetCaption("Record Order Correction - Phase 1 of 1");
        dialog.SetRange(0, 0);
        dialog.Show();
        QProgressBar* bar = sink->Window()->Bar();
        QVERIFY(bar->maximum() > bar->minimum());
        QVERIFY(bar->value() < bar->minimum());
    }

    // Cancel, Escape and the close box each ask for the run to stop, once;
    // the window stays until its phase has stopped.
    void CancelWays_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close box") << "close box";
    }

    void CancelWays() {
        QFETCH(QString, way);
        ProgressDialog dialog;
        dialog.SetCaption("Record Order Correction - Phase 1 of 1");
        dialog.SetRange(0, 10);
        dialog.Show();
        ProgressWindow* window = sink->Window();
        for (int twice = 0; twice < 2; ++twice) {
            if (way == QLatin1String("Cancel"))
                window->CancelButton()->click();
            else if (way == QLatin1String("Escape"))
                QTest::keyClick(window, Qt::Key_Escape);
            else
                QVERIFY(!window->close());
        }
        QCOMPARE(cancels, 1);
        QVERIFY(window->isVisible());
        QVERIFY(!window->CancelButton()->isEnabled());
    }

    // With several files, each window names the file it works on.
    void FileOfSeveral() {
        sink->SetFile(2, 5);
        {
            ProgressDialog dialog;
            QCOMPARE(sink->Window()->FileLabel()->text(), QStringLiteral("File 2 of 5"));
        }
        sink->SetFile(0, 0);
        ProgressDialog dialog;
        QCOMPARE(sink->Window()->FileLabel()->text(), QString());
    }

private:
    std::unique_ptr<MainDialog> owner;
    std::unique_ptr<ProgressWindowSink> sink;
    std::unique_ptr<ScopedProgressSink> installed;
    int cancels = 0;
};

QTEST_MAIN(ProgressWindowTest)
#include "ProgressWindowTest.moc"

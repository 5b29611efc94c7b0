#include "ui/WorkerRun.h"

#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include "platform/Message.h"
#include "platform/Progress.h"

namespace orvandel {

namespace {

// Runs `call` on the relay's (the GUI) thread; `wait`: returns once it has run.
void OnGuiThread(QObject* relay, std::function<void()> call, bool wait) {
    QMetaObject::invokeMethod(relay, std::move(call), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

} // namespace

// The worker's progress sink: each call queued to the GUI's sink.
class WorkerRun::WorkerProgress final : public ProgressSink {
public:
    explicit WorkerProgress(WorkerRun& run) : run(run) {}
    void Open() override {
        Queue([](ProgressSink& gui) { gui.Open(); });
    }
    void SetCaption(const std::string& caption) override {
        Queue([caption](ProgressSink& gui) { gui.SetCaption(caption); });
    }
    void SetRange(int32_t low, int32_t high) override {
        Queue([low, high](ProgressSink& gui) { gui.SetRange(low, high); });
    }
    void Show() override {
        if (run.progress) OnGuiThread(run.relay.get(), [gui = run.progress] { gui->Show(); }, true);
    }
    void SetPos(int32_t position) override {
        Queue([position](ProgressSink& gui) { gui.SetPos(position); });
    }
    void Close() override {
        Queue([](ProgressSink& gui) { gui.Close(); });
    }
    bool CancelRequested() const override { return run.CancelRequested(); }

private:
    void Queue(std::function<void(ProgressSink&)> call) {
        if (run.progress) OnGuiThread(run.relay.get(), [gui = run.progress, call = std::move(call)] { call(*gui); }, false);
    }
    WorkerRun& run;
};

// The worker's message sink: each message shown by the GUI thread's sink,
// the worker waiting until it has been seen.
class WorkerRun::WorkerMessages final : public MessageSink {
public:
    WorkerMessages(QObject* relay, MessageSink* gui) : relay(relay), gui(gui) {}
    void Show(const std::string& text) override {
        OnGuiThread(relay, [this, &text] { gui->Show(text); }, true);
    }

private:
    QObject* relay;
    MessageSink* gui;
};

WorkerRun::WorkerRun(ProgressSink* progress) : progress(progress), relay(std::make_unique<QObject>()) {}

WorkerRun::~WorkerRun() = default;

void WorkerRun::Post(std::function<void()> call) { OnGuiThread(relay.get(), std::move(call), false); }

void WorkerRun::Run(const std::function<void()>& work) {
    MessageSink* guiMessages = CurrentMessageSink();
    std::atomic<bool> ended{false};
    std::exception_ptr thrown;
    std::thread worker;
    try {
        worker = std::thread([&] {
            WorkerMessages messages(relay.get(), guiMessages);
            WorkerProgress phases(*this);
            ScopedMessageSink installedMessages(messages);
            ScopedProgressSink installedProgress(phases);
            try {
                work();
            } catch (...) {
                thrown = std::current_exception();
            }
            ended.store(true);
            // Wakes the GUI thread up to see that the work has ended.
            Post([] {});
        });
    } catch (const std::system_error&) {
        // No thread: the work runs here, with the progress windows drawn at
        // once as the phases go.
        if (!progress) return work();
        ScopedProgressSink installed(*progress);
        return work();
    }
    // The GUI thread handles its events until the work has ended: it never
    // blocks on the worker, which may be waiting for a message to be seen.
    while (!ended.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    // The calls the worker queued last (its progress window closing).
    QCoreApplication::sendPostedEvents(relay.get());
    if (thrown) std::rethrow_exception(thrown);
}

} // namespace orvandel

#include "cli/FileBatch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <system_error>
#include <thread>

namespace orvandel::cli {

BatchTerminal::BatchTerminal(int fd, bool drawBar, size_t total) : total(total) {
    if (!drawBar) return;
    bar.emplace(fd);
    bar->Open();
    bar->SetRange(0, static_cast<int32_t>(std::min<size_t>(total, INT32_MAX)));
    DrawBar();
}

BatchTerminal::~BatchTerminal() {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (bar) bar->Close();
}

void BatchTerminal::Message(const std::string& prefix, const std::string& text) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (bar) bar->Close();  // erases the bar's line; the message takes it
    lines.Show(prefix.empty() ? text : prefix + ": " + text);
    if (bar) bar->Show();
}

void BatchTerminal::FileDone() {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    ++done;
    if (bar) DrawBar();
}

void BatchTerminal::AboveBar(const std::function<void()>& write) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (bar) bar->Close();
    write();
    if (bar) bar->Show();
}

void BatchTerminal::DrawBar() {
    bar->SetCaption("Files done: " + std::to_string(done) + " of " + std::to_string(total));
    bar->SetPos(static_cast<int32_t>(std::min<size_t>(done, INT32_MAX)));
    bar->Show();
}

namespace {

// The runs' results as they come, and which file is to be run next.
class Results {
public:
    explicit Results(size_t count) : results(count) {}

    // The next file to run, or nothing when every file has been taken.
    std::optional<size_t> Take() {
        const size_t file = next.fetch_add(1, std::memory_order_relaxed);
        if (file >= results.size()) return std::nullopt;
        return file;
    }
    void Put(size_t file, FileResult&& result) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            results[file] = std::move(result);
        }
        arrived.notify_all();
    }
    // Waits for the file's result and hands it over.
    FileResult Get(size_t file) {
        std::unique_lock<std::mutex> hold(mutex);
        arrived.wait(hold, [&] { return results[file].has_value(); });
        FileResult result = std::move(*results[file]);
        results[file].reset();
        return result;
    }

private:
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::optional<FileResult>> results;
};

} // namespace

void RunBatch(const std::vector<std::string>& files, int workers, BatchTerminal& terminal, bool stdoutIsBarTerminal,
              const std::function<FileResult(size_t file, int worker)>& run,
              const std::function<void(FileResult&&)>& write) {
    BatchMessageSink callerMessages(terminal, "");
    ScopedMessageSink installedOnCaller(callerMessages);

    Results results(files.size());
    // A new thread has no progress sink, so the runs show no phases: the
    // batch's bar stands for them all.
    const auto work = [&](int worker) {
        while (std::optional<size_t> file = results.Take()) {
            FileResult result;
            {
                BatchMessageSink sink(terminal, files[*file]);
                ScopedMessageSink installed(sink);
                try {
                    result = run(*file, worker);
                } catch (const std::exception& exception) {
                    // The run keeps what escapes the chain; this is what is
                    // left, such as memory running out for the texts.
                    ShowMessage(std::string("orvandel-cli: ") + exception.what());
                    result = FileResult();
                }
            }
            terminal.FileDone();
            results.Put(*file, std::move(result));
        }
    };

    std::vector<std::jthread> threads;
    for (int worker = 0; worker < workers; ++worker) {
        try {
            threads.emplace_back(work, worker);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for: those that started take every file
        }
    }
    if (threads.empty()) work(0);

    for (size_t file = 0; file < files.size(); ++file) {
        FileResult result = results.Get(file);
        if (stdoutIsBarTerminal)
            terminal.AboveBar([&] { write(std::move(result)); });
        else
            write(std::move(result));
    }
}

} // namespace orvandel::cli

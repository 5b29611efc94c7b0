/*
 * A thread-local pointer holds each thread's progress sink; a ProgressDialog forwards its calls to
 * the sink, checks for cancellation in Show and SetPos, and throttles redraws by a step set in
 * SetRange.
 */
#include "platform/Progress.h"

#include <algorithm>
#include <limits>

namespace orvandel {

namespace {

thread_local ProgressSink* currentSink = nullptr;

} // namespace

ProgressSink* SetProgressSink(ProgressSink* sink) {
    ProgressSink* previous = currentSink;
    currentSink = sink;
    return previous;
}

ProgressSink* CurrentProgressSink() { return currentSink; }

// The sink is taken once, here: one installed on this thread later is not used by this dialog.
ProgressDialog::ProgressDialog() : sink(currentSink) {
    if (sink) sink->Open();
}

ProgressDialog::~ProgressDialog() {
    if (sink) sink->Close();
}

int ProgressDialog::SetCaption(const std::string& caption) {
    if (sink) sink->SetCaption(caption);
    return 0;
}

int ProgressDialog::SetRange(int32_t low, int32_t high) {
    // The difference is taken in 64 bits: a full 32-bit range must not overflow.
    int64_t step = (static_cast<int64_t>(high) - low) / 50;
    updateStep = static_cast<int32_t>(step);
    // Example: range 0..1000 gives step 20 and first threshold 20; a range narrower than 50 gives
    // step 0, so every position from low on redraws.
    nextUpdate = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(low) + step,
                                                          std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
    if (sink) sink->SetRange(low, high);
    return 0;
}

int ProgressDialog::Show() {
    if (sink) {
        sink->Show();
        if (sink->CancelRequested()) throw RunCancelled();
    }
    return 0;
}

int ProgressDialog::SetPos(int32_t position) {
    if (sink && sink->CancelRequested()) throw RunCancelled();
    if (position >= nextUpdate) {
        if (sink) sink->SetPos(position);
        // Only one step per redraw: with step 20 and threshold 20, SetPos(70) redraws and moves it
        // to 40, so the next calls redraw until it catches up.
        nextUpdate = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(nextUpdate) + updateStep,
                                                              std::numeric_limits<int32_t>::min(),
                                                              std::numeric_limits<int32_t>::max()));
    }
    return 0;
}

ProgressPhase::ProgressPhase(const std::string& caption, int32_t recordCount) {
    dialog.SetCaption(caption);
    dialog.SetRange(0, recordCount);
    // Should Show throw RunCancelled here, the dialog already built is still destroyed and its
    // sink closed.
    dialog.Show();
}

} // namespace orvandel

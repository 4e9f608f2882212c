// The desktop notification at the end of a job or of a whole queue, when the user is looking at
// another window; clicking it brings the main window to the front. Threading: main thread only (its
// clicks arrive through the main loop).
#pragma once

#include "app/job_watch.hpp"
#include "engine/queue/queue_records.hpp"

#include <memory>

class wxFrame;

namespace clipsqueeze::shell {

class FinishNotifier {
public:
    explicit FinishNotifier(wxFrame* frame);
    ~FinishNotifier();
    FinishNotifier(const FinishNotifier&) = delete;
    FinishNotifier& operator=(const FinishNotifier&) = delete;

    void on_job_end(const app::JobEnd& end);
    // A whole queue has ended: one notice for all its files.
    void on_queue_end(const engine::QueueSummary& summary);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace clipsqueeze::shell

// The desktop notification at the end of a job, when the user is looking at another window;
// clicking it brings the main window to the front.
// Threading: main thread only (its clicks arrive through the main loop).
#pragma once

#include "app/job_watch.hpp"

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

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace clipsqueeze::shell

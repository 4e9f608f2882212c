// The signal state a program may leave on the thread that starts a child: SIGPIPE ignored and
// SIGTERM blocked. A child must start with neither; while one of these lives, this thread has
// both, so a test can show that.
#pragma once

#include <csignal>
#include <pthread.h>

namespace clipsqueeze::testing {

class UnfriendlySignals {
public:
    UnfriendlySignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        m_ignoring = ::sigaction(SIGPIPE, &ignore, &m_previous_pipe) == 0;
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        m_blocking = ::pthread_sigmask(SIG_BLOCK, &blocked, &m_previous_mask) == 0;
    }
    ~UnfriendlySignals() {
        if (m_blocking)
            ::pthread_sigmask(SIG_SETMASK, &m_previous_mask, nullptr);
        if (m_ignoring)
            ::sigaction(SIGPIPE, &m_previous_pipe, nullptr);
    }
    UnfriendlySignals(const UnfriendlySignals&) = delete;
    UnfriendlySignals& operator=(const UnfriendlySignals&) = delete;

    bool in_place() const { return m_ignoring && m_blocking; }

private:
    struct sigaction m_previous_pipe {};
    sigset_t m_previous_mask{};
    bool m_ignoring = false;
    bool m_blocking = false;
};

} // namespace clipsqueeze::testing

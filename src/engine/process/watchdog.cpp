/*
 * One thread waits out the limit under a mutex shared with the callers; a raised count restarts
 * the wait, and the stop flag ends it.
 */
#include "engine/process/watchdog.hpp"

#include <utility>

namespace clipsqueeze::engine {

Watchdog::Watchdog(std::chrono::milliseconds limit, std::function<void()> action)
    : m_thread([this, limit, action = std::move(action)] {
          std::unique_lock lock(m_mutex);
          while (!m_stopped) {
              const std::uint64_t seen = m_heard;
              // Spurious wake-ups leave the deadline unchanged, since only a new count or a stop
              // satisfies the predicate.
              if (m_changed.wait_for(lock, limit, [&] { return m_stopped || m_heard != seen; }))
                  continue;
              m_fired = true;
              // The mutex is still held, so the action must not call heard() or stop().
              action();
              return;
          }
      }) {}

Watchdog::~Watchdog() {
    (void)stop();
}

void Watchdog::heard() {
    {
        const std::lock_guard lock(m_mutex);
        ++m_heard;
    }
    m_changed.notify_all();
}

bool Watchdog::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return m_fired;
}

} // namespace clipsqueeze::engine

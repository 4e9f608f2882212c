#include "engine/process/child_stop.hpp"

#include <utility>

namespace clipsqueeze::engine {

ChildStop::ChildStop() : m_state(std::make_shared<State>()) {}

std::expected<void, std::string> ChildStop::stop() const {
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopped)
        return {};
    m_state->stopped = true;
    if (!m_state->child)
        return {}; // the next child is killed as it is handed over
    // Killed before the lock is released: a child being let go or replaced waits for it.
    return m_state->child();
}

bool ChildStop::stopped() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->stopped;
}

bool ChildStop::hold(ChildHandle child) const {
    return hold(ChildKill([handle = std::move(child)]() mutable { return handle.kill(); }));
}

bool ChildStop::hold(ChildKill child) const {
    ChildKill replaced; // let go after the lock, without stopping it
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->stopped) {
            replaced = std::exchange(m_state->child, std::move(child));
            return true;
        }
    }
    // Stopped before it started: a stop cannot be taken back, so no lock is needed for this.
    if (child)
        (void)child(); // one that already ended counts as killed
    return false;
}

void ChildStop::kill_child() const {
    std::lock_guard lock(m_state->mutex);
    if (m_state->child)
        (void)m_state->child(); // one that already ended counts as killed
}

void ChildStop::release() const {
    ChildKill released; // dropped after the lock: dropping it never stops the process
    std::lock_guard lock(m_state->mutex);
    released = std::move(m_state->child);
    m_state->child = nullptr;
}

} // namespace clipsqueeze::engine

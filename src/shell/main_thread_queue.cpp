/*
 * Posters and the queue share one mutex-guarded state, so a post either hands its work over before
 * the close or is refused after it.
 */
#include "shell/main_thread_queue.hpp"

#include <utility>

namespace clipsqueeze::shell {

MainThreadQueue::MainThreadQueue(std::function<void(std::function<void()>)> hand_over)
    : m_state(std::make_shared<State>()) {
    m_state->hand_over = std::move(hand_over);
}

MainThreadPoster MainThreadQueue::poster() const {
    return [state = m_state](std::function<void()> work) {
        const std::lock_guard lock(state->mutex);
        if (!state->open)
            return false;
        // Handing over under the lock makes close wait for this call.
        state->hand_over(std::move(work));
        return true;
    };
}

void MainThreadQueue::close() {
    const std::lock_guard lock(m_state->mutex);
    m_state->open = false;
    m_state->hand_over = nullptr;
}

} // namespace clipsqueeze::shell

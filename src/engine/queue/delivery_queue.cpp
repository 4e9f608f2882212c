#include "engine/queue/delivery_queue.hpp"

#include <utility>

namespace clipsqueeze::engine {

void DeliveryQueue::push(std::function<void()> call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
    ++m_queued;
}

void DeliveryQueue::deliver() {
    std::unique_lock lock(m_mutex);
    const std::uint64_t mine = m_queued;
    while (m_runner) {
        // A call that delivers: what it queued runs after it, in the loop below.
        if (*m_runner == std::this_thread::get_id() || m_ran >= mine)
            return;
        m_ran_some.wait(lock);
    }
    m_runner = std::this_thread::get_id();
    // A call that throws counts as made, and the next thread that delivers takes over the rest.
    struct Release {
        DeliveryQueue& queue;
        std::unique_lock<std::mutex>& lock;
        bool in_call = false;
        ~Release() {
            if (!lock.owns_lock())
                lock.lock();
            if (in_call)
                ++queue.m_ran;
            queue.m_runner.reset();
            queue.m_ran_some.notify_all();
        }
    } release{*this, lock};
    while (!m_calls.empty()) {
        std::function<void()> call = std::move(m_calls.front());
        m_calls.pop_front();
        release.in_call = true;
        lock.unlock();
        call();
        lock.lock();
        release.in_call = false;
        ++m_ran;
        m_ran_some.notify_all();
    }
}

} // namespace clipsqueeze::engine

// Calls that are decided under a lock and made after it is released, in the order they were
// decided: whoever writes a change queues its calls while holding its own lock, and then, with
// no lock held, delivers. One thread at a time runs the calls; a thread that finds another one
// running them waits until that one has made its calls too, so that a caller that returns has
// told everything it changed, and every listener hears one thing at a time, in order.
// Threading: any thread. A call may queue and deliver calls itself (they run after it, on the
// same thread); it must not wait for another thread that delivers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace clipsqueeze::engine {

class DeliveryQueue {
public:
    // Queues `call` behind every call queued so far.
    void push(std::function<void()> call);
    // Makes every call queued so far, or waits until the thread making them has got past the
    // last of them. Hold no lock that a call takes.
    void deliver();

private:
    std::mutex m_mutex;
    std::condition_variable m_ran_some;
    std::deque<std::function<void()>> m_calls;
    std::uint64_t m_queued = 0;
    std::uint64_t m_ran = 0;
    std::optional<std::thread::id> m_runner;
};

} // namespace clipsqueeze::engine

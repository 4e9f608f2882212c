// A time limit on a child: calls its action once, from a thread of its own, when the limit
// passes with nothing heard (a whole run that takes too long, or an ffmpeg that falls silent).
// Threading: heard() and stop() from any one thread; the action runs on the watchdog's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace clipsqueeze::engine {

class Watchdog {
public:
    // Starts counting at once. Throws std::system_error when no thread can be started.
    Watchdog(std::chrono::milliseconds limit, std::function<void()> action);
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

    // Something was heard: the limit counts again from now.
    void heard();
    // Ends the watch; true when the limit had passed and the action ran.
    bool stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_heard = 0;
    bool m_stopped = false;
    bool m_fired = false;
    std::thread m_thread; // last: it starts once the rest is ready
};

} // namespace clipsqueeze::engine

#include "engine/job/follow_child.hpp"

#include "engine/job/job_messages.hpp"
#include "engine/job/job_report.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace clipsqueeze::engine {

namespace {

// Ends the job's child when nothing has been heard from it for the limit.
class StallWatch {
public:
    StallWatch(JobTicket& job, std::chrono::milliseconds limit)
        : m_thread([this, &job, limit] {
              std::unique_lock lock(m_mutex);
              while (!m_stopped) {
                  const std::uint64_t seen = m_heard;
                  if (m_changed.wait_for(lock, limit, [&] { return m_stopped || m_heard != seen; }))
                      continue;
                  m_fired = true;
                  job.kill_child();
                  return;
              }
          }) {}
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    ~StallWatch() { stop(); }

    void heard() {
        {
            const std::lock_guard lock(m_mutex);
            ++m_heard;
        }
        m_changed.notify_all();
    }

    // True when the watch ended the child.
    bool stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_heard = 0;
    bool m_stopped = false;
    bool m_fired = false;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace

std::string stalled_text(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
    return "ffmpeg showed no sign of progress for " + std::to_string(seconds) +
           (seconds == 1 ? " second" : " seconds") + " and was stopped";
}

CompressProgress follow_child(StreamingChild& child, JobTicket& job, double duration_secs,
                              const std::string& output_path, std::chrono::milliseconds stall_limit,
                              const std::function<void(CompressProgress&)>& each) {
    JobReport report(duration_secs, output_path);
    std::vector<CompressProgress> messages;
    StallWatch watch(job, stall_limit);
    while (auto event = child.events.next()) {
        watch.heard();
        messages.clear();
        report.on_event(*event, messages);
        for (CompressProgress& message : messages)
            each(message);
    }
    if (watch.stop())
        return error_message(stalled_text(stall_limit));
    return report.final_message(job.cancelled());
}

} // namespace clipsqueeze::engine

/*
 * Pumps a started ffmpeg's events through a JobReport until they run out, with a watchdog that
 * kills the child if it stays silent too long.
 */
#include "engine/job/follow_child.hpp"

#include "engine/job/job_messages.hpp"
#include "engine/job/job_report.hpp"
#include "engine/process/watchdog.hpp"

#include <vector>

namespace clipsqueeze::engine {

// Rounds up to whole seconds, so 1500 ms reads "2 seconds" and a short limit never reads as 0.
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
    Watchdog watch(stall_limit, [&job] { job.kill_child(); });
    while (auto event = child.events.next()) {
        // Any event restarts the silence count, even one that yields no message.
        watch.heard();
        messages.clear();
        report.on_event(*event, messages);
        for (CompressProgress& message : messages)
            each(message);
    }
    // Asked before the report, since a child killed for stalling would otherwise read as an
    // ordinary failure.
    if (watch.stop())
        return error_message(stalled_text(stall_limit));
    return report.final_message(job.cancelled());
}

} // namespace clipsqueeze::engine

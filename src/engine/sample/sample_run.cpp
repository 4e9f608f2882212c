/*
 * Runs one ffmpeg to its end and gathers its event stream into a SampleOutcome, which the other
 * two functions then interpret without touching the process. A stop by the operation and the time
 * limit both act through the same ChildStop, which holds the child from just after the spawn until
 * its events have run out.
 */
#include "engine/sample/sample_run.hpp"

#include "common/utf8.hpp"
#include "engine/job/job_report.hpp"
#include "engine/process/local_path.hpp"
#include "engine/process/watchdog.hpp"
#include "engine/report/no_video.hpp"
#include "engine/report/reason_line.hpp"

#include <utility>

namespace clipsqueeze::engine {

std::expected<SampleOutcome, std::string>
run_sampling(EncoderCommand command, const ChildStop& stop, std::chrono::milliseconds time_limit) {
    // Only this program wants what a sample says: it goes when the program goes.
    command.ends_with_program = true;
    auto started = spawn_streaming(command);
    if (!started)
        return std::unexpected("Failed to spawn ffmpeg: " + started.error());
    SampleOutcome outcome;
    const bool held = stop.hold(std::move(started->handle));
    // Never heard: the limit is the whole run's.
    Watchdog watch(time_limit, [&stop] { stop.kill_child(); });
    // Reads on until the stream ends, even when the report is full, since the exit arrives as an
    // event too. A line that would reach the limit is dropped whole, not cut.
    while (auto event = started->events.next()) {
        if (const auto* line = std::get_if<StderrLine>(&*event)) {
            if (outcome.report.size() + line->bytes.size() < max_collected_bytes) {
                outcome.report += decode_utf8_lossy(line->bytes);
                outcome.report += '\n';
            }
        } else if (const auto* failure = std::get_if<Failure>(&*event)) {
            outcome.failure = failure->text;
        } else if (const auto* exited = std::get_if<Exited>(&*event)) {
            outcome.exited = *exited;
        }
    }
    // The watchdog is stopped before the child is released, because its callback kills through
    // `stop`.
    outcome.timed_out = watch.stop();
    // Reaped by now: no stop may reach its pid any more.
    if (held)
        stop.release();
    outcome.stopped = !held || stop.stopped();
    return outcome;
}

// The time limit is asked about first, since a child killed for it also leaves an exit that would
// read as ffmpeg's own failure. `stopped` is not looked at here, so callers have to check it
// themselves. `time_limit` only words the message and should be the one the run was given.
std::optional<std::string> sampling_failure(const SampleOutcome& outcome,
                                            std::chrono::milliseconds time_limit) {
    if (outcome.timed_out) {
        // Rounded up, so that a limit of 1500 ms reads as 2 seconds and one below a second does
        // not read as 0.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(time_limit).count();
        return "ffmpeg did not finish the samples within " + std::to_string(seconds) + " seconds";
    }
    if (outcome.failure)
        return outcome.failure;
    if (outcome.exited && outcome.exited->code == 0)
        return std::nullopt;
    std::string text = "ffmpeg exited with code " +
                       (outcome.exited ? describe_exit(*outcome.exited) : std::string("unknown"));
    std::string reason;
    std::string_view rest = outcome.report;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // Each matching line replaces the one before, so the last reason in the report is the one
        // told. File URLs are taken out of it first.
        if (reads_as_reason(line))
            reason = without_file_urls(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (!reason.empty())
        text += ": " + reason;
    return text;
}

// A run with no recorded exit counts as failed, but one that ran out of time does not qualify,
// whatever its report says.
bool failed_for_no_video(const SampleOutcome& outcome) {
    const bool exited_0 = outcome.exited && outcome.exited->code == 0;
    return !exited_0 && !outcome.timed_out && report_says_no_video(outcome.report);
}

} // namespace clipsqueeze::engine

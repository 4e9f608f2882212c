/*
 * Maps a quality to a constant rate factor and runs one ffmpeg encode at it, from the start checks
 * to the final message. compress_video goes through start_job, then format_for_job, then
 * encode_at_crf, which needs a start that has already passed. The encode writes to the start's
 * write_to path, while messages and the final step use the path the request asked for. A failed
 * run with a format that has exact_instead may be repeated once before the output is settled.
 */
#include "engine/job/compress_job.hpp"

#include "engine/job/follow_child.hpp"
#include "engine/job/job_messages.hpp"
#include "engine/output/output_target.hpp"
#include "engine/report/no_video.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace clipsqueeze::engine {

// A straight line through quality 100 at 18 and quality 5 at 51: quality 50 gives 50 * 33 / 95 +
// 18 = 35.37, so 35. The subtraction is done in double, so a quality above 100 goes negative
// instead of wrapping, and a result at or below zero becomes 0.
std::uint32_t crf_for_quality(std::uint32_t quality) {
    const double crf = std::round((100.0 - quality) * 33.0 / 95.0 + 18.0);
    if (crf <= 0.0)
        return 0;
    if (crf >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(crf);
}

EncodePlan quality_plan(const JobRequest& request, QualityGoal goal, const OutputFormat& format) {
    return plan_at_crf(request, crf_for_quality(goal.quality), format);
}

EncodePlan plan_at_crf(const JobRequest& request, std::uint32_t crf, const OutputFormat& format) {
    EncodePlan plan = job_plan(request, format);
    plan.video.rate = ConstantRate{crf};
    // Needs job_plan to have set the audio: dereferencing an empty optional here would be
    // undefined.
    plan.audio->kbps = 128;
    return plan;
}

std::expected<void, std::string> compress_video(const AppContext& app, JobTicket job,
                                                const ProgressSink& sink, const JobRequest& request,
                                                QualityGoal goal, const FormatNote& note) {
    auto start = start_job(app, job, sink, request);
    if (!start)
        return std::unexpected(start.error());
    // A start that succeeded but holds nothing ends the call as a success, with no encode.
    if (!*start)
        return {};
    const OutputFormat format = format_for_job(app, request, note);
    if (format.no_video)
        return std::unexpected(std::string(no_video_text));
    return encode_at_crf(app, **start, job, sink, request, crf_for_quality(goal.quality), format,
                         note);
}

std::expected<void, std::string> encode_at_crf(const AppContext& app, JobStart& start,
                                               JobTicket& job, const ProgressSink& sink,
                                               const JobRequest& request, std::uint32_t crf,
                                               const OutputFormat& format, const FormatNote& note) {
    const OutputPlan& plan = start.output;
    JobRequest run = request;
    const std::u8string write_to = plan.write_to.u8string();
    run.output_path.assign(write_to.begin(), write_to.end());
    const auto encode =
        [&](const OutputFormat& used) -> std::expected<CompressProgress, std::string> {
        // A copy for each run, so that a second encode sets its arguments on the start's untouched
        // command.
        EncoderCommand command = start.ffmpeg;
        command.args = encode_arguments(plan_at_crf(run, crf, used));
        auto started = spawn_streaming(command);
        if (!started)
            return std::unexpected("Failed to spawn ffmpeg: " + started.error());
        // A cancel that came while ffmpeg was starting has killed it here; its end reads as usual.
        job.register_child(std::move(started->handle));
        return follow_child(*started, job, request.duration_secs, request.output_path,
                            app.job_stall_limit,
                            [&](CompressProgress& message) { send_message(sink, message); });
    };
    auto ended = encode(format);
    // A table that passed the cache's checks may still be what ffmpeg failed on, and the exact
    // chain reads no file: once more by it before the job is called failed. A stall or a cancel
    // is not the table's doing. A second run that cannot start leaves the first one's word.
    if (ended && ended->status == JobStatus::error && format.exact_instead && !job.cancelled() &&
        ended->error != stalled_text(app.job_stall_limit)) {
        if (note)
            note(format_note(*format.exact_instead));
        if (auto again = encode(*format.exact_instead))
            ended = std::move(again);
    }
    // Reached only when the first run could not be started; the caller gets the error and no final
    // message is sent.
    if (!ended)
        return std::unexpected(ended.error());
    CompressProgress last = std::move(*ended);
    // The output is settled before the last message goes out, and what finish_output returns is
    // the message sent.
    if (last.status == JobStatus::done)
        last = finish_output(app, request.output_path, plan, std::move(last));
    else
        drop_unfinished(last, plan, unfinished_by(job));
    send_message(sink, last);
    return {};
}

} // namespace clipsqueeze::engine

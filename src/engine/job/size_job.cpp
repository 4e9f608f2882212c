#include "engine/job/size_job.hpp"

#include "common/file_size.hpp"
#include "engine/job/follow_child.hpp"
#include "engine/job/job_messages.hpp"
#include "engine/job/output_format.hpp"
#include "engine/job/two_pass.hpp"
#include "engine/output/scratch_folder.hpp"
#include "engine/report/no_video.hpp"
#include "engine/report/probe.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace clipsqueeze::engine {

namespace {

std::expected<StreamingChild, std::string> start_pass(EncoderCommand ffmpeg,
                                                      std::vector<std::string> args) {
    ffmpeg.args = std::move(args);
    auto started = spawn_streaming(ffmpeg);
    if (!started)
        return std::unexpected("Failed to spawn ffmpeg: " + started.error());
    return std::move(*started);
}

// Reads one pass to its end, passing on its progress. The pass's own "done" stays here: only
// the job's end is the page's "done". Returns it when the pass finished (its report's end and
// exit code 0), none when it did not (its error was sent).
std::optional<CompressProgress> follow_pass(const AppContext& app, StreamingChild& child, Pass pass,
                                            const JobRequest& request, const ProgressSink& sink,
                                            JobTicket& job, const OutputPlan& output) {
    CompressProgress last = follow_child(child, job, request.duration_secs, request.output_path,
                                         app.job_stall_limit, [&](CompressProgress& message) {
                                             place_on_bar(pass, message);
                                             send_message(sink, message);
                                         });
    if (last.status == JobStatus::done)
        return last;
    drop_unfinished(last, output, unfinished_by(job));
    send_message(sink, last);
    return std::nullopt;
}

// The passes after the first: the encode, and once more when it came out over the target.
// Sends the job's last message.
void encode_to_fit(const AppContext& app, const JobStart& start, JobTicket& job,
                   const ProgressSink& sink, const JobRequest& request, TargetSizeGoal goal,
                   BitratePlan plan, const std::string& passlog, const OutputFormat& format) {
    const OutputPlan& output = start.output;
    const std::u8string written = output.write_to.u8string();
    const std::string write_to(written.begin(), written.end());
    for (const Pass pass : {Pass::encode, Pass::encode_again}) {
        // A cancel that came between two passes found the finished pass: the next must not
        // start, and no ffmpeg was stopped to say so.
        if (job.cancelled()) {
            CompressProgress cancelled = error_message(std::string(cancelled_between_passes_text));
            drop_unfinished(cancelled, output, unfinished_by(job));
            send_message(sink, cancelled);
            return;
        }
        auto child =
            start_pass(start.ffmpeg,
                       encode_arguments(pass_plan(request, pass, plan, passlog, write_to, format)));
        if (!child) {
            send_message(sink, error_message(child.error()));
            return;
        }
        job.register_child(std::move(child->handle));
        auto finished = follow_pass(app, *child, pass, request, sink, job, output);
        if (!finished)
            return;
        const auto size = file_size_of(output.write_to);
        if (!size) {
            send_message(sink,
                         error_message("Could not read the size of the new file: " + size.error()));
            return;
        }
        if (*size <= goal.target_bytes) {
            send_message(sink, finish_output(app, request.output_path, output, *finished));
            return;
        }
        if (pass == Pass::encode_again) {
            CompressProgress over = error_message(over_target_text(goal.target_bytes, *size));
            drop_unfinished(over, output, unfinished_by(job));
            send_message(sink, over);
            return;
        }
        plan.video_kbps = lower_video_kbps(plan.video_kbps, goal.target_bytes, *size);
    }
}

} // namespace

std::expected<void, std::string> compress_to_size(const AppContext& app, JobTicket job,
                                                  const ProgressSink& sink,
                                                  const JobRequest& request, TargetSizeGoal goal,
                                                  const std::filesystem::path& scratch_parent,
                                                  const FormatNote& note) {
    // A cancel that came first stops the job here, before even the probe. From here on a cancel
    // kills the first pass as it registers.
    auto start = start_job(app, job, sink, request);
    if (!start)
        return std::unexpected(start.error());
    if (!*start)
        return {};
    // The source's own size and height: the plan needs both, whatever the page says.
    const auto source = probe_file_once_seen(app, request.input_path);
    if (!source)
        return std::unexpected(source.error());
    // Before the plan, which a source without a picture would only refuse for its height.
    const OutputFormat format = format_for_job(app, request, note);
    if (format.no_video)
        return std::unexpected(std::string(no_video_text));
    const auto plan = plan_bitrates(SizeGoal{
        .duration_secs = request.duration_secs,
        .target_bytes = goal.target_bytes,
        // A height choice is the short side of the picture as shown, portrait or landscape.
        .height = *output_height(request.resolution, short_side(*source)),
        .input_bytes = source->file_size_bytes,
    });
    if (!plan)
        return std::unexpected(plan.error());
    auto folder = ScratchFolder::create(scratch_parent);
    if (!folder)
        return std::unexpected("Failed to create a folder for the pass logs: " + folder.error());
    const std::string passlog = (folder->path() / "x264").string();

    auto first =
        start_pass((*start)->ffmpeg,
                   encode_arguments(pass_plan(request, Pass::analyse, *plan, passlog, "", format)));
    if (!first)
        return std::unexpected(first.error());
    job.register_child(std::move(first->handle));
    if (follow_pass(app, *first, Pass::analyse, request, sink, job, (*start)->output))
        encode_to_fit(app, **start, job, sink, request, goal, *plan, passlog, format);
    return {};
}

} // namespace clipsqueeze::engine

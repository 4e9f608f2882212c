/*
 * Runs a compression towards a target size as a chain of ffmpeg passes. The request is checked,
 * the source probed and the bitrates planned; then an analysis pass writes its logs to a scratch
 * folder, and one or two encodes use the same log path. Until the first pass has started, failures
 * go back to the caller as the return value; from then on they are sent on the channel and the
 * call returns success. The job ticket is shared by the passes, so a cancel reaches whichever one
 * is registered.
 */
#include "engine/size_job.hpp"

#include "common/path_text.hpp"
#include "engine/compress_job.hpp"
#include "engine/job_report.hpp"
#include "engine/local_path.hpp"
#include "engine/output_target.hpp"
#include "engine/probe.hpp"
#include "engine/scratch_folder.hpp"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace clipsqueeze::engine {

namespace {

// The child comes back unregistered: the caller must hand its handle to the job ticket before
// following it, or a cancel cannot reach it. Errors are returned, not sent, because the first pass
// and the later ones report them differently.
std::expected<StreamingChild, std::string> start_pass(const AppContext& app,
                                                      std::vector<std::string> args) {
    auto command = ffmpeg_command(app, std::move(args));
    if (!command)
        return std::unexpected("Failed to find ffmpeg: " + command.error());
    auto started = spawn_streaming(*command);
    if (!started)
        return std::unexpected("Failed to spawn ffmpeg: " + started.error());
    return std::move(*started);
}

// Reads one pass to its end, passing on its progress. The pass's own "done" stays here: only
// the job's end is the page's "done". Returns it when the pass finished (its report's end and
// exit code 0), none when it did not (its error was sent).
std::optional<CompressProgress> follow_pass(StreamingChild& child, Pass pass,
                                            const SizeRequest& request, const MessageSink& channel,
                                            const JobTicket& job, const OutputPlan& output) {
    // A fresh report for each pass, so the progress of one does not carry into the next.
    JobReport report(request.duration_secs, request.output_path);
    std::vector<CompressProgress> messages;
    // Runs until the stream has no more events. One event may yield several messages or none, so
    // the list is emptied each time.
    while (auto event = child.events.next()) {
        messages.clear();
        report.on_event(*event, messages);
        for (CompressProgress& message : messages) {
            place_on_bar(pass, message);
            send_message(channel, message);
        }
    }
    CompressProgress last = report.final_message(job.cancelled());
    // A finished pass is handed back unsent, since the new file must still be measured and moved
    // into place.
    if (last.status == "done")
        return last;
    note_kept_output(last, output);
    send_message(channel, last);
    return std::nullopt;
}

// Uses the error_code form, so a missing or unreadable file becomes a message instead of an
// exception.
std::expected<std::uint64_t, std::string> size_of(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::unexpected("Could not read the size of the new file: " + error.message());
    return size;
}

// The passes after the first: the encode, and once more when it came out over the target.
// Sends the job's last message.
void encode_to_fit(const AppContext& app, JobTicket& job, const MessageSink& channel,
                   const SizeRequest& request, BitratePlan plan, const std::string& passlog,
                   const OutputPlan& output) {
    // u8string gives UTF-8 on each platform; the bytes are copied into the plain string that the
    // ffmpeg arguments take.
    const std::u8string written = output.write_to.u8string();
    const std::string write_to(written.begin(), written.end());
    // At most two rounds. plan is this function's own copy, so the second round can run with the
    // lowered video bitrate, while the pass logs are used again without a new analysis.
    for (const Pass pass : {Pass::encode, Pass::encode_again}) {
        // A cancel that came between two passes found the finished pass: the next must not
        // start.
        if (job.cancelled()) {
            CompressProgress cancelled =
                error_message("ffmpeg exited with code " + describe_exit(Exited{1, std::nullopt}));
            note_kept_output(cancelled, output);
            send_message(channel, cancelled);
            return;
        }
        auto child = start_pass(app, pass_arguments(request, pass, plan, passlog, write_to));
        if (!child) {
            send_message(channel, error_message(child.error()));
            return;
        }
        // Just the handle moves into the ticket; the event stream stays in child for follow_pass
        // to read.
        job.register_child(std::move(child->handle));
        auto finished = follow_pass(*child, pass, request, channel, job, output);
        // follow_pass has already sent the error, and a second last message must not follow.
        if (!finished)
            return;
        const auto size = size_of(output.write_to);
        if (!size) {
            send_message(channel, error_message(size.error()));
            return;
        }
        // A file of exactly the target size fits. The finished file replaces the output before
        // "done" is sent, so a failed replacement ends the job with an error instead.
        if (*size <= request.target_bytes) {
            if (const auto replaced = replace_with_finished(output); !replaced) {
                send_message(channel,
                             replace_failed_message(request.output_path, output, replaced.error()));
                return;
            }
            send_message(channel, *finished);
            return;
        }
        // The second encode was the last try: the job ends with an error naming both sizes, and
        // the output is left unreplaced.
        if (pass == Pass::encode_again) {
            CompressProgress over = error_message(over_target_text(request.target_bytes, *size));
            note_kept_output(over, output);
            send_message(channel, over);
            return;
        }
        // The correction starts from the size really reached; the other planned values stay as
        // they are.
        plan.video_kbps = lower_video_kbps(plan.video_kbps, request.target_bytes, *size);
    }
}

} // namespace

std::expected<void, std::string> compress_to_size(const AppContext& app, JobTicket job,
                                                  const MessageSink& channel,
                                                  const SizeRequest& request,
                                                  const std::filesystem::path& scratch_parent) {
    // The height of 1 is a placeholder: this call just tests that the resolution yields a height,
    // before the probe is run. The plan below dereferences the same lookup with the real height.
    if (!is_plain_resolution(request.resolution) || !output_height(request.resolution, 1))
        return std::unexpected("Invalid resolution: " + request.resolution);
    if (auto checked = check_job_paths(request.input_path, request.output_path); !checked)
        return std::unexpected(checked.error());
    const auto output =
        plan_output(path_from_utf8(request.input_path), path_from_utf8(request.output_path));
    if (!output)
        return std::unexpected(output.error());
    // Cancelled before anything ran: not even the probe. A cancel from here on kills the first
    // pass as it registers.
    if (job.cancelled()) {
        // The cancel is told on the channel, so the call itself returns success.
        send_message(channel, error_message(std::string(cancelled_before_start_text)));
        return {};
    }
    // The source's own size and height: the plan needs both, whatever the page says.
    const auto source = probe_video(app, request.input_path);
    if (!source)
        return std::unexpected(source.error());
    // The duration and target come from the request, the height and input size from the probe.
    const auto plan = plan_bitrates(SizeGoal{
        .duration_secs = request.duration_secs,
        .target_bytes = request.target_bytes,
        .height = *output_height(request.resolution, source->height),
        .input_bytes = source->file_size_bytes,
    });
    if (!plan)
        return std::unexpected(plan.error());
    // Must outlive all the passes, because the encodes need the logs of the analysis. As a local
    // it lasts until this function returns.
    auto folder = ScratchFolder::create(scratch_parent);
    if (!folder)
        return std::unexpected("Failed to create a folder for the pass logs: " + folder.error());
    const std::string passlog = (folder->path() / "x264").string();

    // The analysis gets an empty output path; its result is the statistics under passlog.
    auto first = start_pass(app, pass_arguments(request, Pass::analyse, *plan, passlog, ""));
    if (!first)
        return std::unexpected(first.error());
    job.register_child(std::move(first->handle));
    // When the analysis does not finish, follow_pass has sent the job's last message and no encode
    // starts.
    if (follow_pass(*first, Pass::analyse, request, channel, job, *output))
        encode_to_fit(app, job, channel, request, *plan, passlog, *output);
    return {};
}

// Opens the ticket while the arguments are built, so the job is registered before the checks and
// the probe run.
std::expected<void, std::string> compress_to_size(const AppContext& app, CompressProcess& state,
                                                  const MessageSink& channel,
                                                  const SizeRequest& request,
                                                  const std::filesystem::path& scratch_parent) {
    return compress_to_size(app, state.open_job(), channel, request, scratch_parent);
}

} // namespace clipsqueeze::engine

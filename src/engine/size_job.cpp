#include "engine/size_job.hpp"

#include "engine/compress_job.hpp"
#include "engine/probe.hpp"
#include "engine/scratch_folder.hpp"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace clipsqueeze::engine {

namespace {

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

// Reads one pass to its end, passing on its progress and errors. The pass's own "done" stays
// here: only the job's end is the page's "done". Returns it when the pass finished (its
// report's end and exit code 0), none when it failed (an error was sent) or stopped short.
std::optional<CompressProgress> follow_pass(StreamingChild& child, Pass pass,
                                            const SizeRequest& request,
                                            const MessageSink& channel) {
    ProgressReader reader(request.duration_secs, request.output_path);
    std::optional<CompressProgress> finished;
    bool failed = false;
    std::vector<CompressProgress> messages;
    while (auto event = child.events.next()) {
        messages.clear();
        messages_for_event(*event, reader, messages);
        for (CompressProgress& message : messages) {
            if (message.status == "done") {
                finished = std::move(message);
                continue;
            }
            if (message.status == "error")
                failed = true;
            else
                place_on_bar(pass, message);
            send_message(channel, message);
        }
    }
    if (failed)
        return std::nullopt;
    if (!finished)
        send_message(channel, error_message("ffmpeg ended before the end of the video"));
    return finished;
}

std::expected<std::uint64_t, std::string> size_of(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::unexpected("Could not read the size of the new file: " + error.message());
    return size;
}

// The passes after the first: the encode, and once more when it came out over the target.
// Sends the job's last message.
void encode_to_fit(const AppContext& app, CompressProcess& state, const MessageSink& channel,
                   const SizeRequest& request, BitratePlan plan, const std::string& passlog) {
    for (const Pass pass : {Pass::encode, Pass::encode_again}) {
        // A cancel that came between two passes took the finished pass's handle out of the
        // registry: the next pass must not start.
        if (!state.holds_child()) {
            send_message(channel, error_message("ffmpeg exited with code " +
                                                describe_exit(Exited{1, std::nullopt})));
            return;
        }
        auto child =
            start_pass(app, pass_arguments(request, pass, plan, passlog, request.output_path));
        if (!child) {
            send_message(channel, error_message(child.error()));
            return;
        }
        state.register_child(std::move(child->handle));
        auto finished = follow_pass(*child, pass, request, channel);
        if (!finished)
            return;
        const auto size = size_of(request.output_path);
        if (!size) {
            send_message(channel, error_message(size.error()));
            return;
        }
        if (*size <= request.target_bytes) {
            send_message(channel, *finished);
            return;
        }
        if (pass == Pass::encode_again) {
            send_message(channel, error_message(over_target_text(request.target_bytes, *size)));
            return;
        }
        plan.video_kbps = lower_video_kbps(plan.video_kbps, request.target_bytes, *size);
    }
}

} // namespace

std::expected<void, std::string> compress_to_size(const AppContext& app, CompressProcess& state,
                                                  const MessageSink& channel,
                                                  const SizeRequest& request,
                                                  const std::filesystem::path& scratch_parent) {
    if (!is_plain_resolution(request.resolution) || !output_height(request.resolution, 1))
        return std::unexpected("Invalid resolution: " + request.resolution);
    // The source's own size and height: the plan needs both, whatever the page says.
    const auto source = probe_video(app, request.input_path);
    if (!source)
        return std::unexpected(source.error());
    const auto plan = plan_bitrates(SizeGoal{
        .duration_secs = request.duration_secs,
        .target_bytes = request.target_bytes,
        .height = *output_height(request.resolution, source->height),
        .input_bytes = source->file_size_bytes,
    });
    if (!plan)
        return std::unexpected(plan.error());
    auto folder = ScratchFolder::create(scratch_parent);
    if (!folder)
        return std::unexpected("Failed to create a folder for the pass logs: " + folder.error());
    const std::string passlog = (folder->path() / "x264").string();

    auto first = start_pass(app, pass_arguments(request, Pass::analyse, *plan, passlog, ""));
    if (!first)
        return std::unexpected(first.error());
    state.register_child(std::move(first->handle));
    if (follow_pass(*first, Pass::analyse, request, channel))
        encode_to_fit(app, state, channel, request, *plan, passlog);
    state.clear();
    return {};
}

} // namespace clipsqueeze::engine

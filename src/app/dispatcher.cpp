#include "app/dispatcher.hpp"

#include "app/command_args.hpp"
#include "diagnostics/debug_log.hpp"
#include "engine/compress_job.hpp"
#include "engine/probe.hpp"
#include "engine/size_job.hpp"

#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

namespace clipsqueeze::app {

namespace {

Reply null_or_error(const std::expected<void, std::string>& result) {
    if (!result)
        return std::unexpected(result.error());
    return nlohmann::ordered_json(nullptr);
}

// A task must answer its call exactly once, even when something deep inside throws.
void run_guarded(const Responder& respond, const std::function<Reply()>& body) {
    Reply reply;
    try {
        reply = body();
    } catch (const std::exception& error) {
        reply = std::unexpected(std::string(error.what()));
    } catch (...) {
        reply = std::unexpected(std::string("unexpected failure"));
    }
    respond(std::move(reply));
}

Reply run_write_log(const AppContext& app, const nlohmann::json& json) {
    const CommandArgs args("write_log", json);
    const auto message = args.text("message");
    if (!message)
        return std::unexpected(message.error());
    return null_or_error(diagnostics::write_log(app, *message));
}

Reply run_get_log_path(const AppContext& app) {
    auto path = diagnostics::get_log_path(app);
    if (!path)
        return std::unexpected(path.error());
    return nlohmann::ordered_json(*path);
}

Reply run_probe_video(const AppContext& app, const nlohmann::json& json) {
    const CommandArgs args("probe_video", json);
    const auto file_path = args.text("filePath");
    if (!file_path)
        return std::unexpected(file_path.error());
    auto info = engine::probe_video(app, *file_path);
    if (!info)
        return std::unexpected(info.error());
    return engine::to_json(*info);
}

Reply run_compress_video(const AppContext& app, engine::JobTicket job,
                         const MessageSink& channel_sink, const nlohmann::json& json) {
    // Keys are taken in the command's declared order; the first bad one is reported.
    const CommandArgs args("compress_video", json);
    const auto channel = args.channel("channel");
    if (!channel)
        return std::unexpected(channel.error());
    auto input_path = args.text("inputPath");
    if (!input_path)
        return std::unexpected(input_path.error());
    auto output_path = args.text("outputPath");
    if (!output_path)
        return std::unexpected(output_path.error());
    const auto quality = args.u32("quality");
    if (!quality)
        return std::unexpected(quality.error());
    auto resolution = args.text("resolution");
    if (!resolution)
        return std::unexpected(resolution.error());
    auto preset = args.text("preset");
    if (!preset)
        return std::unexpected(preset.error());
    const auto duration = args.number("durationSecs");
    if (!duration)
        return std::unexpected(duration.error());

    const engine::CompressRequest request{
        .input_path = std::move(*input_path),
        .output_path = std::move(*output_path),
        .quality = *quality,
        .resolution = std::move(*resolution),
        .preset = std::move(*preset),
        .duration_secs = *duration,
    };
    return null_or_error(engine::compress_video(app, std::move(job), channel_sink, request));
}

// The arguments of compress_video, with `targetBytes` in place of `quality`.
Reply run_compress_to_size(const AppContext& app, engine::JobTicket job,
                           const MessageSink& channel_sink, const nlohmann::json& json) {
    const CommandArgs args("compress_to_size", json);
    const auto channel = args.channel("channel");
    if (!channel)
        return std::unexpected(channel.error());
    auto input_path = args.text("inputPath");
    if (!input_path)
        return std::unexpected(input_path.error());
    auto output_path = args.text("outputPath");
    if (!output_path)
        return std::unexpected(output_path.error());
    const auto target = args.u64("targetBytes");
    if (!target)
        return std::unexpected(target.error());
    auto resolution = args.text("resolution");
    if (!resolution)
        return std::unexpected(resolution.error());
    auto preset = args.text("preset");
    if (!preset)
        return std::unexpected(preset.error());
    const auto duration = args.number("durationSecs");
    if (!duration)
        return std::unexpected(duration.error());

    const engine::SizeRequest request{
        .input_path = std::move(*input_path),
        .output_path = std::move(*output_path),
        .target_bytes = *target,
        .resolution = std::move(*resolution),
        .preset = std::move(*preset),
        .duration_secs = *duration,
    };
    std::error_code error;
    const auto scratch = std::filesystem::temp_directory_path(error);
    if (error)
        return std::unexpected("No folder for temporary files: " + error.message());
    return null_or_error(
        engine::compress_to_size(app, std::move(job), channel_sink, request, scratch));
}

// Only a file that a job of this run finished: the page must not be able to open anything else.
Reply run_show_in_folder(const AppContext& app, const engine::WrittenOutputs& outputs,
                         const nlohmann::json& json) {
    const CommandArgs args("show_in_folder", json);
    const auto path = args.text("path");
    if (!path)
        return std::unexpected(path.error());
    if (!outputs.contains(*path))
        return std::unexpected(not_written_here(*path));
    if (!app.show_in_folder)
        return std::unexpected(std::string("Showing files is not available"));
    return null_or_error(app.show_in_folder(*path));
}

} // namespace

std::string not_written_here(std::string_view path) {
    return "Not a file this run has written: " + std::string(path);
}

std::string command_not_found(std::string_view name) {
    std::string text = "Command ";
    text += name;
    text += " not found";
    return text;
}

TaskSpawner thread_per_task() {
    return [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

Dispatcher::Dispatcher(AppContext app, engine::CompressProcess state, ChannelFactory channels,
                       TaskSpawner spawn, engine::WrittenOutputs outputs)
    : m_app(std::move(app)), m_state(std::move(state)), m_channels(std::move(channels)),
      m_spawn(std::move(spawn)), m_outputs(std::move(outputs)) {}

bool Dispatcher::dispatch(CommandCall call) {
    const std::string& name = call.name;
    // Kept apart from the call that the task takes over, for a task that cannot start.
    const Responder respond = call.respond;
    if (name == "write_log") {
        run_guarded(respond, [&] { return run_write_log(m_app, call.args); });
    } else if (name == "get_log_path") {
        run_guarded(respond, [&] { return run_get_log_path(m_app); });
    } else if (name == "probe_video") {
        // The task owns copies of everything it touches: it may outlive this dispatcher.
        start_task(respond, [app = m_app, call = std::move(call)] {
            run_guarded(call.respond, [&] { return run_probe_video(app, call.args); });
        });
    } else if (name == "compress_video") {
        // The channel is bound here, on the calling thread, to the page that made the call: a
        // page loaded while the task starts must not receive this job's messages. The job is
        // registered here too, so that a cancel from now on reaches it even before its task
        // runs.
        MessageSink sink;
        if (const auto id = CommandArgs(name, call.args).channel("channel"))
            sink = m_channels(*id);
        auto job = std::make_shared<engine::JobTicket>(m_state.open_job());
        start_task(respond,
                   [app = m_app, job, sink = std::move(sink), call = std::move(call)]() mutable {
                       run_guarded(call.respond, [&] {
                           return run_compress_video(app, std::move(*job), sink, call.args);
                       });
                   });
    } else if (name == "compress_to_size") {
        // Bound and registered on arrival, as for compress_video.
        MessageSink sink;
        if (const auto id = CommandArgs(name, call.args).channel("channel"))
            sink = m_channels(*id);
        auto job = std::make_shared<engine::JobTicket>(m_state.open_job());
        start_task(respond,
                   [app = m_app, job, sink = std::move(sink), call = std::move(call)]() mutable {
                       run_guarded(call.respond, [&] {
                           return run_compress_to_size(app, std::move(*job), sink, call.args);
                       });
                   });
    } else if (name == "cancel_compress") {
        start_task(respond, [state = m_state, call = std::move(call)]() mutable {
            run_guarded(call.respond,
                        [&] { return null_or_error(engine::cancel_compress(state)); });
        });
    } else if (name == "show_in_folder") {
        start_task(respond, [app = m_app, outputs = m_outputs, call = std::move(call)] {
            run_guarded(call.respond, [&] { return run_show_in_folder(app, outputs, call.args); });
        });
    } else {
        return false;
    }
    return true;
}

void Dispatcher::start_task(const Responder& respond, std::function<void()> task) {
    try {
        m_spawn(std::move(task));
    } catch (const std::exception& error) {
        // No thread to run it (resources exhausted): the call still gets its one answer.
        respond(std::unexpected(std::string(error.what())));
    }
}

} // namespace clipsqueeze::app

/*
 * Lets the page drive the file queue through named commands. Each command pairs a decoder, which
 * turns the call's JSON arguments into a typed struct or an error text, with a handler that
 * receives that struct. The handlers reach the shared queue through with_queue and turn its result
 * into a reply. Progress does not travel in those replies: it goes to the channel that queue_watch
 * registers.
 */
#include "app/queue_commands.hpp"

#include "app/record_json.hpp"
#include "engine/queue/job_queue.hpp"

#include <utility>

namespace clipsqueeze::app {

namespace {

struct WatchArgs {
    MessageSink page; // bound to the page that asked
};

struct PathsArgs {
    std::vector<std::string> paths;
};

struct IdArgs {
    std::uint64_t id = 0;
};

// The channel id becomes a sink while decoding, because only the decoder is given the channel
// factory.
std::expected<WatchArgs, std::string> watch_args(const CommandArgs& args, CommandServices&,
                                                 const ChannelFactory& channels) {
    const auto channel = args.channel("channel");
    if (!channel)
        return std::unexpected(channel.error());
    return WatchArgs{channels(*channel)};
}

std::expected<PathsArgs, std::string> paths_args(const CommandArgs& args, CommandServices&,
                                                 const ChannelFactory&) {
    auto paths = args.text_list("paths");
    if (!paths)
        return std::unexpected(paths.error());
    return PathsArgs{std::move(*paths)};
}

std::expected<IdArgs, std::string> id_args(const CommandArgs& args, CommandServices&,
                                           const ChannelFactory&) {
    const auto id = args.u64("id");
    if (!id)
        return std::unexpected(id.error());
    return IdArgs{*id};
}

// Keys are checked one after another and the first bad one ends the decoding, so the order here
// decides which error the page sees. Both quality and targetBytes must be present whichever mode
// is chosen.
std::expected<engine::QueueSettings, std::string>
start_args(const CommandArgs& args, CommandServices&, const ChannelFactory&) {
    engine::QueueSettings settings;
    auto folder = args.text("outputFolder");
    if (!folder)
        return std::unexpected(folder.error());
    settings.output_folder = std::move(*folder);
    const auto mode = args.text("mode");
    if (!mode)
        return std::unexpected(mode.error());
    // The match is exact and case-sensitive. Any other text is refused here, so the queue only
    // ever receives one of the two modes.
    if (*mode == "quality")
        settings.mode = engine::QueueMode::quality;
    else if (*mode == "size")
        settings.mode = engine::QueueMode::size;
    else
        return std::unexpected("invalid args `mode` for command `queue_start`: expected "
                               "\"quality\" or \"size\"");
    const auto quality = args.u32("quality");
    if (!quality)
        return std::unexpected(quality.error());
    settings.quality = *quality;
    const auto target = args.u64("targetBytes");
    if (!target)
        return std::unexpected(target.error());
    settings.target_bytes = *target;
    auto resolution = args.text("resolution");
    if (!resolution)
        return std::unexpected(resolution.error());
    settings.resolution = std::move(*resolution);
    auto preset = args.text("preset");
    if (!preset)
        return std::unexpected(preset.error());
    settings.preset = std::move(*preset);
    return settings;
}

// Every handler but watch's goes through here: a queue this program has not built (tests of
// other commands) answers with one text.
template <typename Body> Reply with_queue(CommandServices& services, Body&& body) {
    // The check comes before the body runs, so bodies can take the queue by reference and need no
    // null test of their own.
    if (!services.queue)
        return std::unexpected(std::string(no_queue_text));
    return body(*services.queue);
}

Reply queue_watch(CommandServices& services, WatchArgs& args) {
    return with_queue(services, [&](engine::JobQueue& queue) -> Reply {
        // The sink is captured by copy because the queue calls this lambda after the handler has
        // returned, when args may be gone. An empty std::function would throw when called, hence
        // the test.
        queue.watch([page = args.page](const engine::QueueMessage& message) {
            if (page)
                page(to_json(message));
        });
        return nlohmann::ordered_json(nullptr);
    });
}

Reply queue_add(CommandServices& services, PathsArgs& args) {
    return with_queue(services, [&](engine::JobQueue& queue) -> Reply {
        // On success the reply carries whatever add returned, as JSON; on failure its error text
        // is passed on as it is.
        const auto added = queue.add(args.paths);
        if (!added)
            return std::unexpected(added.error());
        return nlohmann::ordered_json(*added);
    });
}

Reply queue_remove(CommandServices& services, IdArgs& args) {
    return with_queue(
        services, [&](engine::JobQueue& queue) { return null_or_error(queue.remove(args.id)); });
}

// Decoding has already succeeded by now, so a call with bad arguments leaves a running estimate
// alone. The estimates are stopped before the queue is looked up, so they stop even when the start
// is then refused.
Reply queue_start(CommandServices& services, engine::QueueSettings& settings) {
    // As a single job's start: the page has moved on from the estimate, and the queue needs the
    // processor.
    services.estimates.stop_all();
    return with_queue(services, [&](engine::JobQueue& queue) -> Reply {
        // The scratch folder was looked up when the context was built and may hold an error
        // instead of a path. It must be tested before it is dereferenced below.
        if (!services.app.scratch_dir)
            return std::unexpected(services.app.scratch_dir.error());
        return null_or_error(queue.start(settings, *services.app.scratch_dir));
    });
}

Reply queue_cancel(CommandServices& services, NoArgs&) {
    return with_queue(services,
                      [](engine::JobQueue& queue) { return null_or_error(queue.cancel()); });
}

Reply queue_skip(CommandServices& services, NoArgs&) {
    return with_queue(services,
                      [](engine::JobQueue& queue) { return null_or_error(queue.skip()); });
}

Reply queue_clear(CommandServices& services, NoArgs&) {
    return with_queue(services,
                      [](engine::JobQueue& queue) { return null_or_error(queue.clear()); });
}

// The folder of the queue's outputs, all of them selected where the file manager can: only files
// this queue wrote.
Reply queue_show_in_folder(CommandServices& services, NoArgs&) {
    return with_queue(services, [&](engine::JobQueue& queue) -> Reply {
        const std::vector<std::string> outputs = queue.done_outputs();
        // Refusing an empty list here is also what makes outputs.front() valid further down.
        if (outputs.empty())
            return std::unexpected(std::string(nothing_finished_text));
        // The call that takes the whole list is preferred. Without it only the first output is
        // shown, and without either the page gets an error text.
        if (services.app.show_files_in_folder)
            return null_or_error(services.app.show_files_in_folder(outputs));
        if (!services.app.show_in_folder)
            return std::unexpected(std::string("Showing files is not available"));
        return null_or_error(services.app.show_in_folder(outputs.front()));
    });
}

} // namespace

// The type named in each row must be the one its decoder returns and its handler takes. The names
// are what the page calls, so renaming one breaks its callers.
std::vector<CommandRow> queue_command_rows() {
    return {
        command_row<WatchArgs>("queue_watch", RunsOn::OwnTask, watch_args, queue_watch),
        command_row<PathsArgs>("queue_add", RunsOn::OwnTask, paths_args, queue_add),
        command_row<IdArgs>("queue_remove", RunsOn::OwnTask, id_args, queue_remove),
        command_row<engine::QueueSettings>("queue_start", RunsOn::OwnTask, start_args, queue_start),
        command_row<NoArgs>("queue_cancel", RunsOn::OwnTask, no_args, queue_cancel),
        command_row<NoArgs>("queue_skip", RunsOn::OwnTask, no_args, queue_skip),
        command_row<NoArgs>("queue_clear", RunsOn::OwnTask, no_args, queue_clear),
        command_row<NoArgs>("queue_show_in_folder", RunsOn::OwnTask, no_args, queue_show_in_folder),
    };
}

} // namespace clipsqueeze::app

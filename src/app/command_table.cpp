#include "app/command_table.hpp"

#include "app/backend_log.hpp"
#include "app/queue_commands.hpp"
#include "app/record_json.hpp"
#include "common/file_size.hpp"
#include "diagnostics/debug_log.hpp"
#include "engine/job/compress_job.hpp"
#include "engine/job/size_job.hpp"
#include "engine/report/file_name.hpp"
#include "engine/report/probe.hpp"
#include "engine/sample/compare_frames.hpp"
#include "engine/sample/look_check.hpp"
#include "engine/sample/look_levels.hpp"
#include "engine/sample/same_look_job.hpp"
#include "engine/sample/size_estimate.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace clipsqueeze::app {

namespace {

// The one text argument of a command that takes nothing else, named by `key`.
template <const std::string_view& key> struct TextArg { std::string text; };

constexpr std::string_view message_key = "message";
constexpr std::string_view file_path_key = "filePath";
constexpr std::string_view path_key = "path";

template <const std::string_view& key>
std::expected<TextArg<key>, std::string> text_arg(const CommandArgs& args, CommandServices&,
                                                  const ChannelFactory&) {
    auto text = args.text(key);
    if (!text)
        return std::unexpected(text.error());
    return TextArg<key>{std::move(*text)};
}

Reply write_log(CommandServices& services, TextArg<message_key>& message) {
    return null_or_error(diagnostics::write_log(services.app, message.text));
}

Reply get_log_path(CommandServices& services, NoArgs&) {
    auto path = diagnostics::get_log_path(services.app);
    if (!path)
        return std::unexpected(path.error());
    return nlohmann::ordered_json(*path);
}

Reply probe_video(CommandServices& services, TextArg<file_path_key>& file_path) {
    auto info = engine::probe_video(services.app, file_path.text);
    if (!info)
        return std::unexpected(info.error());
    return to_json(*info);
}

// What both compressions take: the keys in their declared order, with the goal (a quality or a
// size) between outputPath and resolution.
struct JobArgs {
    // Registered when the call arrives, so that a cancel from then on reaches the job even before
    // its task runs. Shared: a prepared call is copyable, the ticket is not.
    std::shared_ptr<engine::JobTicket> job;
    // Where the job's messages go: the page that made the call, or a page loaded since that
    // follows the job.
    std::shared_ptr<RunningJob> running;
    engine::ProgressSink sink;
    engine::JobRequest request;
};

template <typename Goal> std::expected<engine::JobGoal, std::string> read_goal(const CommandArgs&);

template <>
std::expected<engine::JobGoal, std::string>
read_goal<engine::QualityGoal>(const CommandArgs& args) {
    const auto quality = args.u32("quality");
    if (!quality)
        return std::unexpected(quality.error());
    return engine::QualityGoal{*quality};
}

template <>
std::expected<engine::JobGoal, std::string>
read_goal<engine::TargetSizeGoal>(const CommandArgs& args) {
    const auto bytes = args.u64("targetBytes");
    if (!bytes)
        return std::unexpected(bytes.error());
    return engine::TargetSizeGoal{*bytes};
}

template <>
std::expected<engine::JobGoal, std::string>
read_goal<engine::SameLookGoal>(const CommandArgs& args) {
    const auto look = args.text("look");
    if (!look)
        return std::unexpected(look.error());
    const auto level = engine::find_look_level(*look);
    if (!level)
        return std::unexpected(unknown_look(*look));
    return engine::SameLookGoal{level->min_ssim};
}

// The keys every compression and the estimate end with, in this order.
struct JobSettings {
    std::string resolution;
    std::string preset;
    double duration_secs = 0.0;
};

std::expected<JobSettings, std::string> read_settings(const CommandArgs& args) {
    auto resolution = args.text("resolution");
    if (!resolution)
        return std::unexpected(resolution.error());
    auto preset = args.text("preset");
    if (!preset)
        return std::unexpected(preset.error());
    const auto duration = args.number("durationSecs");
    if (!duration)
        return std::unexpected(duration.error());
    return JobSettings{std::move(*resolution), std::move(*preset), *duration};
}

template <typename Goal>
std::expected<JobArgs, std::string> decode_job(const CommandArgs& args, CommandServices& services,
                                               const ChannelFactory& channels) {
    // A compression's start makes any estimate still running moot, and frees its processor.
    services.estimates.stop_all();
    JobArgs job_args;
    job_args.job = std::make_shared<engine::JobTicket>(services.state.open_job());
    // Keys are taken in the command's declared order; the first bad one is reported. The channel
    // is bound at once, to the page that made the call: a page loaded while the task starts must
    // not receive this job's messages.
    const auto channel = args.channel("channel");
    if (!channel)
        return std::unexpected(channel.error());
    MessageSink page = channels(*channel);
    auto input_path = args.text("inputPath");
    if (!input_path)
        return std::unexpected(input_path.error());
    auto output_path = args.text("outputPath");
    if (!output_path)
        return std::unexpected(output_path.error());
    auto goal = read_goal<Goal>(args);
    if (!goal)
        return std::unexpected(goal.error());
    auto settings = read_settings(args);
    if (!settings)
        return std::unexpected(settings.error());
    job_args.request = engine::JobRequest{
        .input_path = std::move(*input_path),
        .output_path = std::move(*output_path),
        .goal = *goal,
        .resolution = std::move(settings->resolution),
        .preset = std::move(settings->preset),
        .duration_secs = settings->duration_secs,
    };
    job_args.running = std::make_shared<RunningJob>(
        services.running.add(job_args.request, progress_to_page(std::move(page))));
    // The watch sees every message of the job, whichever page it goes to.
    job_args.sink = job_args.running->sink();
    if (services.observe_job)
        job_args.sink = services.observe_job(job_args.request.input_path, std::move(job_args.sink));
    return job_args;
}

// What a job added to its argument list for its source, and why, goes to the log under a tag of
// its own (the page's own entries keep theirs).
engine::FormatNote log_format_note(const CommandServices& services) {
    return format_note_to_log(services.app);
}

Reply compress_video(CommandServices& services, JobArgs& args) {
    auto result = engine::compress_video(
        services.app, std::move(*args.job), args.sink, args.request,
        std::get<engine::QualityGoal>(args.request.goal), log_format_note(services));
    args.running->end();
    return null_or_error(result);
}

Reply compress_to_size(CommandServices& services, JobArgs& args) {
    std::error_code error;
    const auto scratch = std::filesystem::temp_directory_path(error);
    if (error)
        return std::unexpected("No folder for temporary files: " + error.message());
    auto result = engine::compress_to_size(
        services.app, std::move(*args.job), args.sink, args.request,
        std::get<engine::TargetSizeGoal>(args.request.goal), scratch, log_format_note(services));
    args.running->end();
    return null_or_error(result);
}

struct FollowArgs {
    engine::ProgressSink page;
};

std::expected<FollowArgs, std::string> decode_follow(const CommandArgs& args, CommandServices&,
                                                     const ChannelFactory& channels) {
    const auto channel = args.channel("channel");
    if (!channel)
        return std::unexpected(channel.error());
    return FollowArgs{progress_to_page(channels(*channel))};
}

// A page loaded while a job runs (the page's own process ended and the window loaded it again)
// asks what runs, takes the job's messages over, and shows the job with its Cancel. The facts of
// the input come from this program's probe of it when the file is unchanged.
Reply follow_job(CommandServices& services, FollowArgs& args) {
    const auto followed = services.running.follow(std::move(args.page));
    if (!followed)
        return nlohmann::ordered_json(nullptr);
    const engine::JobRequest& request = followed->request;
    if (auto recent = engine::recent_probe(services.app, request.input_path))
        return to_json(request, recent->info);
    if (auto probed = engine::probe_video(services.app, request.input_path))
        return to_json(request, *probed);
    // The input cannot be read now (moved or changed meanwhile): the job is still shown, with
    // what the call itself said of it.
    const auto size = file_size_of(request.input_path);
    return to_json(request, engine::VideoInfo{
                                .duration_secs = request.duration_secs,
                                .codec = "unknown",
                                .file_size_bytes = size ? *size : 0,
                                .file_name = engine::file_name_of(request.input_path),
                            });
}

Reply compress_same_look(CommandServices& services, JobArgs& args) {
    return null_or_error(engine::compress_same_look(
        services.app, std::move(*args.job), args.sink, args.request,
        std::get<engine::SameLookGoal>(args.request.goal), log_format_note(services)));
}

struct EstimateArgs {
    // Taken when the call arrives, so that calls replace one another in the order they came.
    std::shared_ptr<engine::EstimateTicket> ticket;
    engine::JobRequest request;
    engine::QualityGoal goal;
};

std::expected<EstimateArgs, std::string>
decode_estimate(const CommandArgs& args, CommandServices& services, const ChannelFactory&) {
    auto input_path = args.text("inputPath");
    if (!input_path)
        return std::unexpected(input_path.error());
    const auto quality = args.u32("quality");
    if (!quality)
        return std::unexpected(quality.error());
    auto settings = read_settings(args);
    if (!settings)
        return std::unexpected(settings.error());
    return EstimateArgs{std::make_shared<engine::EstimateTicket>(services.estimates.begin()),
                        engine::JobRequest{.input_path = std::move(*input_path),
                                           .output_path = {},
                                           .goal = engine::QualityGoal{*quality},
                                           .resolution = std::move(settings->resolution),
                                           .preset = std::move(settings->preset),
                                           .duration_secs = settings->duration_secs},
                        engine::QualityGoal{*quality}};
}

Reply estimate_size(CommandServices& services, EstimateArgs& args) {
    std::error_code error;
    const auto scratch = std::filesystem::temp_directory_path(error);
    if (error)
        return std::unexpected("No folder for temporary files: " + error.message());
    auto estimate = engine::estimate_size(services.app, std::move(*args.ticket), args.request,
                                          args.goal, scratch);
    if (!estimate)
        return std::unexpected(estimate.error());
    return to_json(*estimate);
}

struct LookArgs {
    engine::JobRequest request;
};

std::expected<LookArgs, std::string> decode_look(const CommandArgs& args, CommandServices&,
                                                 const ChannelFactory&) {
    auto input_path = args.text("inputPath");
    if (!input_path)
        return std::unexpected(input_path.error());
    auto output_path = args.text("outputPath");
    if (!output_path)
        return std::unexpected(output_path.error());
    auto resolution = args.text("resolution");
    if (!resolution)
        return std::unexpected(resolution.error());
    return LookArgs{engine::JobRequest{.input_path = std::move(*input_path),
                                       .output_path = std::move(*output_path),
                                       .goal = engine::QualityGoal{},
                                       .resolution = std::move(*resolution),
                                       .preset = {},
                                       .duration_secs = 0.0}};
}

// Only a file a job of this run finished: the page must not make ffmpeg read anything else
// as an output.
Reply check_look(CommandServices& services, LookArgs& args) {
    if (!services.outputs.contains(args.request.output_path))
        return std::unexpected(not_written_here(args.request.output_path));
    auto check = engine::check_look(services.app, args.request);
    if (!check)
        return std::unexpected(check.error());
    return to_json(*check);
}

struct CompareArgs {
    std::uint64_t call = 0; // the room's place for it, taken when the call arrives
    engine::JobRequest request;
    double at_secs = 0.0;
};

std::expected<CompareArgs, std::string>
decode_compare(const CommandArgs& args, CommandServices& services, const ChannelFactory& channels) {
    auto look = decode_look(args, services, channels);
    if (!look)
        return std::unexpected(look.error());
    const auto at = args.number("atSecs");
    if (!at)
        return std::unexpected(at.error());
    if (!services.compare)
        return std::unexpected(std::string("Comparing is not available"));
    return CompareArgs{services.compare->begin(), std::move(look->request), *at};
}

// As the look check: only a file a job of this run finished is read as an output.
Reply compare_frames(CommandServices& services, CompareArgs& args) {
    if (!services.outputs.contains(args.request.output_path))
        return std::unexpected(not_written_here(args.request.output_path));
    auto frames = engine::take_compare_frames(services.app, *services.compare, args.call,
                                              args.request, args.at_secs);
    if (!frames)
        return std::unexpected(frames.error());
    return to_json(*frames);
}

Reply compare_close(CommandServices& services, NoArgs&) {
    if (services.compare)
        services.compare->close();
    return nlohmann::ordered_json(nullptr);
}

Reply cancel_compress(CommandServices& services, NoArgs&) {
    return null_or_error(engine::cancel_compress(services.state));
}

// Only a file that a job of this run finished: the page must not be able to open anything else.
Reply show_in_folder(CommandServices& services, TextArg<path_key>& path) {
    if (!services.outputs.contains(path.text))
        return std::unexpected(not_written_here(path.text));
    if (!services.app.show_in_folder)
        return std::unexpected(std::string("Showing files is not available"));
    return null_or_error(services.app.show_in_folder(path.text));
}

const std::vector<CommandRow>& rows() {
    static const std::vector<CommandRow> table = [] {
        std::vector<CommandRow> rows = {
            command_row<TextArg<message_key>>("write_log", RunsOn::CallingThread,
                                              text_arg<message_key>, write_log),
            command_row<NoArgs>("get_log_path", RunsOn::CallingThread, no_args, get_log_path),
            command_row<TextArg<file_path_key>>("probe_video", RunsOn::OwnTask,
                                                text_arg<file_path_key>, probe_video),
            command_row<JobArgs>("compress_video", RunsOn::OwnTask, decode_job<engine::QualityGoal>,
                                 compress_video),
            command_row<JobArgs>("compress_to_size", RunsOn::OwnTask,
                                 decode_job<engine::TargetSizeGoal>, compress_to_size),
            command_row<JobArgs>("compress_same_look", RunsOn::OwnTask,
                                 decode_job<engine::SameLookGoal>, compress_same_look),
            command_row<NoArgs>("cancel_compress", RunsOn::OwnTask, no_args, cancel_compress),
            command_row<FollowArgs>("follow_job", RunsOn::OwnTask, decode_follow, follow_job),
            command_row<EstimateArgs>("estimate_size", RunsOn::OwnTask, decode_estimate,
                                      estimate_size),
            command_row<LookArgs>("check_look", RunsOn::OwnTask, decode_look, check_look),
            command_row<CompareArgs>("compare_frames", RunsOn::OwnTask, decode_compare,
                                     compare_frames),
            // At once: a close must reach the room before any later compare_frames does.
            command_row<NoArgs>("compare_close", RunsOn::CallingThread, no_args, compare_close),
            command_row<TextArg<path_key>>("show_in_folder", RunsOn::OwnTask, text_arg<path_key>,
                                           show_in_folder),
        };
        for (CommandRow& row : queue_command_rows())
            rows.push_back(std::move(row));
        return rows;
    }();
    return table;
}

} // namespace

Reply null_or_error(const std::expected<void, std::string>& result) {
    if (!result)
        return std::unexpected(result.error());
    return nlohmann::ordered_json(nullptr);
}

std::expected<NoArgs, std::string> no_args(const CommandArgs&, CommandServices&,
                                           const ChannelFactory&) {
    return NoArgs{};
}

std::string unknown_look(std::string_view look) {
    return "Unknown look: " + std::string(look);
}

std::string not_written_here(std::string_view path) {
    return "Not a file this run has written: " + std::string(path);
}

const CommandRow* find_command(std::string_view name) {
    const auto& table = rows();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const CommandRow& row) { return row.name == name; });
    return found == table.end() ? nullptr : &*found;
}

} // namespace clipsqueeze::app

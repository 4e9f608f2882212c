#include "app/job_commands.hpp"

#include "app/backend_log.hpp"
#include "app/record_json.hpp"
#include "common/file_size.hpp"
#include "engine/job/compress_job.hpp"
#include "engine/job/size_job.hpp"
#include "engine/report/file_name.hpp"
#include "engine/report/probe.hpp"
#include "engine/sample/look_levels.hpp"
#include "engine/sample/same_look_job.hpp"
#include "platform/paths.hpp"

#include <memory>
#include <utility>

namespace clipsqueeze::app {

namespace {

// What the three compressions take: the keys in their declared order, with the goal (a quality,
// a size or a look) between outputPath and resolution.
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
    return engine::SameLookGoal{.min_ssim = level->min_ssim, .look = std::string(level->id)};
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
    auto settings = read_job_settings(args);
    if (!settings)
        return std::unexpected(settings.error());
    job_args.request = engine::JobRequest{
        .input_path = std::move(*input_path),
        .output_path = std::move(*output_path),
        .goal = std::move(*goal),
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

// Every compression's reply: its result, once no page can follow the job any more. The call's
// task may hold its arguments a while after it has answered; a page loaded then must not take
// over a job that has ended.
Reply job_reply(JobArgs& args, const std::expected<void, std::string>& result) {
    args.running->end();
    return null_or_error(result);
}

Reply compress_video(CommandServices& services, JobArgs& args) {
    return job_reply(args, engine::compress_video(services.app, std::move(*args.job), args.sink,
                                                  args.request,
                                                  std::get<engine::QualityGoal>(args.request.goal),
                                                  log_format_note(services)));
}

Reply compress_to_size(CommandServices& services, JobArgs& args) {
    if (!services.app.scratch_dir)
        return job_reply(args, std::unexpected(services.app.scratch_dir.error()));
    return job_reply(
        args, engine::compress_to_size(services.app, std::move(*args.job), args.sink, args.request,
                                       std::get<engine::TargetSizeGoal>(args.request.goal),
                                       *services.app.scratch_dir, log_format_note(services)));
}

Reply compress_same_look(CommandServices& services, JobArgs& args) {
    return job_reply(args, engine::compress_same_look(
                               services.app, std::move(*args.job), args.sink, args.request,
                               std::get<engine::SameLookGoal>(args.request.goal),
                               log_format_note(services)));
}

Reply cancel_compress(CommandServices& services, NoArgs&) {
    return null_or_error(engine::cancel_compress(services.state));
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
    const auto size = file_size_of(platform::path_from_utf8(request.input_path));
    return to_json(request, engine::VideoInfo{
                                .duration_secs = request.duration_secs,
                                .codec = "unknown",
                                .file_size_bytes = size ? *size : 0,
                                .file_name = engine::file_name_of(request.input_path),
                            });
}

} // namespace

std::string unknown_look(std::string_view look) {
    return "Unknown look: " + std::string(look);
}

std::vector<CommandRow> job_command_rows() {
    return {
        command_row<JobArgs>("compress_video", RunsOn::OwnTask, decode_job<engine::QualityGoal>,
                             compress_video),
        command_row<JobArgs>("compress_to_size", RunsOn::OwnTask,
                             decode_job<engine::TargetSizeGoal>, compress_to_size),
        command_row<JobArgs>("compress_same_look", RunsOn::OwnTask,
                             decode_job<engine::SameLookGoal>, compress_same_look),
        command_row<NoArgs>("cancel_compress", RunsOn::OwnTask, no_args, cancel_compress),
        command_row<FollowArgs>("follow_job", RunsOn::OwnTask, decode_follow, follow_job),
    };
}

} // namespace clipsqueeze::app

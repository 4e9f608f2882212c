/*
 * Decodes and runs the commands that sample a clip. A call passes through two steps: a decode
 * function turns the page's arguments into a typed struct or an error text, and a run function
 * hands that struct to the engine and turns the outcome into JSON. What orders the calls, the
 * estimate's ticket and the comparison's place in its room, is taken while decoding; the engine's
 * sampling comes in the run step. The look check and the comparison go on only when the output
 * path is among this run's outputs.
 */
#include "app/sample_commands.hpp"

#include "app/record_json.hpp"
#include "engine/sample/compare_frames.hpp"
#include "engine/sample/look_check.hpp"
#include "engine/sample/size_estimate.hpp"

#include <memory>
#include <utility>

namespace clipsqueeze::app {

namespace {

struct EstimateArgs {
    // Taken when the call arrives, so that calls replace one another in the order they came.
    std::shared_ptr<engine::EstimateTicket> ticket;
    engine::JobRequest request;
    // The same quality as in request.goal, handed to the engine beside the request;
    // decode_estimate fills both from one number, and they must stay equal.
    engine::QualityGoal goal;
};

// Reads every argument before it takes the ticket, so a call refused for a bad argument never
// begins an estimate and cannot replace the one under way.
std::expected<EstimateArgs, std::string>
decode_estimate(const CommandArgs& args, CommandServices& services, const ChannelFactory&) {
    auto input_path = args.text("inputPath");
    if (!input_path)
        return std::unexpected(input_path.error());
    const auto quality = args.u32("quality");
    if (!quality)
        return std::unexpected(quality.error());
    auto settings = read_job_settings(args);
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
    if (!services.app.scratch_dir)
        return std::unexpected(services.app.scratch_dir.error());
    // The ticket is moved out, so these arguments serve for one run only.
    auto estimate = engine::estimate_size(services.app, std::move(*args.ticket), args.request,
                                          args.goal, *services.app.scratch_dir);
    if (!estimate)
        return std::unexpected(estimate.error());
    return to_json(*estimate);
}

struct LookArgs {
    engine::JobRequest request;
};

// Also the first half of decode_compare: both commands name an input, a finished output and a
// resolution.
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
    // Goal, preset and duration are not read from the page here; they are filled with empty values
    // only to complete the request.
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
    // This comes before the engine is given the path; after check_look has begun, the file would
    // already be open to reading.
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
    // Refused here, so that compare_frames can use the pointer without a test of its own.
    if (!services.compare)
        return std::unexpected(std::string("Comparing is not available"));
    // The place is taken last, once nothing can refuse the call any more: a call with a bad
    // argument leaves the room as it was.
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

// With no room there is nothing to close, and the page still gets null as its answer; only asking
// for pictures without a room is an error.
Reply compare_close(CommandServices& services, NoArgs&) {
    if (services.compare)
        services.compare->close();
    return nlohmann::ordered_json(nullptr);
}

} // namespace

// The first three rows run the engine's sampling, which takes time, on a task of their own. Their
// decode functions must match the struct named in the row, since the run function receives what
// decoding produced.
std::vector<CommandRow> sample_command_rows() {
    return {
        command_row<EstimateArgs>("estimate_size", RunsOn::OwnTask, decode_estimate, estimate_size),
        command_row<LookArgs>("check_look", RunsOn::OwnTask, decode_look, check_look),
        command_row<CompareArgs>("compare_frames", RunsOn::OwnTask, decode_compare, compare_frames),
        // At once: a close must reach the room before any later compare_frames does.
        command_row<NoArgs>("compare_close", RunsOn::CallingThread, no_args, compare_close),
    };
}

} // namespace clipsqueeze::app

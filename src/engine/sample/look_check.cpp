#include "engine/sample/look_check.hpp"

#include "engine/job/output_format.hpp"
#include "engine/process/local_path.hpp"
#include "engine/report/no_video.hpp"
#include "engine/report/probe.hpp"
#include "engine/sample/look_levels.hpp"
#include "engine/sample/sample_commands.hpp"
#include "engine/sample/sample_plan.hpp"
#include "engine/sample/sample_run.hpp"
#include "engine/sample/sample_source.hpp"

#include <utility>

namespace clipsqueeze::engine {

namespace {

std::unexpected<std::string> cannot(const std::string& why) {
    return std::unexpected("Could not measure the look: " + why);
}

} // namespace

std::expected<LookCheck, std::string> check_look(const AppContext& app, const JobRequest& request) {
    auto checked = check_sampled_pair(app, request);
    if (!checked)
        return std::unexpected(checked.error());
    // The output's own playing time: the stretches must lie inside both files.
    const VideoInfo& output = checked->output;
    EncoderCommand& ffmpeg = checked->ffmpeg;
    auto stretches = plan_samples(output.duration_secs);
    if (stretches.empty())
        return cannot("the output has no playing time");
    // x264 puts a keyframe only every 250 frames: a stretch starting between two would have ffmpeg
    // decode up to ten seconds of the output only to throw them away.
    stretches = at_keyframes_of(request.output_path, std::move(stretches));
    const OutputFormat format = format_for_source(app, request);
    if (format.no_video)
        return std::unexpected(std::string(no_video_text));
    ffmpeg.args =
        look_arguments(ffmpeg_file_url(request.output_path), job_plan(request, format), stretches);
    auto outcome = run_sampling(std::move(ffmpeg), ChildStop()); // nobody else stops it
    if (!outcome)
        return std::unexpected(outcome.error());
    if (failed_for_no_video(*outcome))
        return std::unexpected(std::string(no_video_text));
    if (auto failed = sampling_failure(*outcome))
        return cannot(*failed);
    const auto figures = parse_ssim_filter(outcome->report);
    if (figures.size() != stretches.size())
        return cannot("ffmpeg gave " + std::to_string(figures.size()) + " of " +
                      std::to_string(stretches.size()) + " figures");
    // The stretches are equally long, so each figure weighs the same.
    double sum = 0.0;
    for (const double figure : figures)
        sum += figure;
    LookCheck check;
    check.ssim = sum / static_cast<double>(figures.size());
    check.level = std::string(level_reached(check.ssim));
    check.samples = static_cast<std::uint32_t>(stretches.size());
    check.sampled_secs = covered_secs(stretches);
    return check;
}

} // namespace clipsqueeze::engine

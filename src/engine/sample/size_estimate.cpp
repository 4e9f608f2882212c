#include "engine/sample/size_estimate.hpp"

#include "engine/job/compress_job.hpp"
#include "engine/job/output_format.hpp"
#include "engine/process/local_path.hpp"
#include "engine/report/no_video.hpp"
#include "engine/sample/extrapolate.hpp"
#include "engine/sample/sample_commands.hpp"
#include "engine/sample/sample_measure.hpp"
#include "engine/sample/sample_plan.hpp"
#include "engine/sample/sample_run.hpp"
#include "engine/sample/sample_source.hpp"
#include "engine/sample/source_spread.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

#include <utility>
#include <vector>

namespace clipsqueeze::engine {

namespace {

std::unexpected<std::string> cannot(const std::string& why) {
    return std::unexpected("Could not estimate the size: " + why);
}

} // namespace

std::expected<SizeEstimate, std::string>
estimate_size(const AppContext& app, EstimateTicket ticket, const JobRequest& request,
              QualityGoal goal, const std::filesystem::path& scratch_parent) {
    if (auto why = ticket.stopped())
        return std::unexpected(*why);
    auto ffmpeg = check_sampled_input(app, request);
    if (!ffmpeg)
        return std::unexpected(ffmpeg.error());
    // The source's tables say where its keyframes are and how its bytes are spread.
    // Their tables also say how long the clip truly is: a header that claims hours for seconds
    // would have every stretch moved back to the same last keyframe, and the seconds read scaled
    // up to the hours.
    Keyframes source;
    std::optional<double> measured;
    if (const auto movie = read_movie_box(platform::path_from_utf8(request.input_path))) {
        source = video_keyframes(*movie);
        measured = length_from_tables(request.duration_secs, tracks_end_secs(*movie));
    }
    const double length = measured.value_or(request.duration_secs);
    const auto stretches =
        start_at_keyframes(plan_samples(length), source.times, source.frame_secs);
    if (stretches.empty())
        return cannot("the clip has no playing time");
    auto folder = sample_folder(scratch_parent);
    if (!folder)
        return std::unexpected(folder.error());

    const OutputFormat format = format_for_source(app, request);
    if (format.no_video)
        return std::unexpected(std::string(no_video_text));
    const EncodePlan job = quality_plan(request, goal, format);
    std::vector<std::filesystem::path> files;
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        files.push_back(folder->path() / ("sample-" + std::to_string(i) + ".mp4"));
        urls.push_back(ffmpeg_file_url(files.back().string()));
    }
    ffmpeg->args = sample_encode_arguments(job, stretches, urls);
    if (auto why = ticket.stopped())
        return std::unexpected(*why);
    auto outcome = run_sampling(std::move(*ffmpeg), ticket.child_stop());
    if (!outcome)
        return std::unexpected(outcome.error());
    if (auto why = ticket.stopped())
        return std::unexpected(*why);
    if (failed_for_no_video(*outcome))
        return std::unexpected(std::string(no_video_text));
    if (auto failed = sampling_failure(*outcome))
        return cannot(*failed);

    std::vector<SampleMeasure> measures;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto bytes = platform::read_whole_file(files[i]);
        if (!bytes)
            return cannot("sample " + std::to_string(i + 1) + ": " + bytes.error());
        auto measure = measure_sample(*bytes);
        if (!measure)
            return cannot("sample " + std::to_string(i + 1) + ": " + measure.error());
        measures.push_back(*measure);
    }
    // Without tables to tell, samples that came back far shorter than asked say the same of a
    // stated length, and no figure scaled to it is told.
    if (!measured && samples_read_short(measures, covered_secs(stretches)))
        return cannot("its pictures end long before the length the file states");
    SizeEstimate estimate =
        extrapolate(measures, length, x264_keyframe_interval, spread_weights(source, stretches));
    estimate.measured_secs = measured;
    estimate.crf = crf_for_quality(goal.quality);
    return estimate;
}

} // namespace clipsqueeze::engine

/*
 * Pulls one moment out of a finished output and its source as two picture files, with one ffmpeg
 * run, and answers with the token they are served under. Refusals that need no folder come first,
 * so they leave nothing on disk. Once the room has opened a pair, each way out goes through
 * discard() or install(), which settle what becomes of its files.
 */
#include "engine/sample/compare_frames.hpp"

#include "engine/job/output_format.hpp"
#include "engine/process/local_path.hpp"
#include "engine/report/no_video.hpp"
#include "engine/report/probe.hpp"
#include "engine/sample/sample_commands.hpp"
#include "engine/sample/sample_measure.hpp"
#include "engine/sample/sample_run.hpp"
#include "engine/sample/sample_source.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

namespace clipsqueeze::engine {

namespace {

std::unexpected<std::string> cannot(const std::string& why) {
    return std::unexpected("Could not take the pictures: " + why);
}

// The latest moment that still has a picture: ffmpeg takes the first frame at or after it, so
// half way into the last but one frame finds the last whatever the rounding of the times. From
// the output's video track when its movie box says, else from its playing time at 25 frames a
// second.
double last_picture_secs(const std::string& output, double duration_secs) {
    double frame_secs = 0.04;
    double end_secs = duration_secs;
    if (const auto movie = read_movie_box(platform::path_from_utf8(output))) {
        const Keyframes keyframes = video_keyframes(*movie);
        if (keyframes.frame_secs > 0.0 && keyframes.end_secs > 0.0) {
            frame_secs = keyframes.frame_secs;
            // The video track can end before the playing time, for example under longer sound, and
            // a moment past its end would have no picture.
            end_secs = std::min(end_secs, keyframes.end_secs);
        }
    }
    // With 10 s at 0.04 s a frame, the last two frames start at 9.92 and 9.96; the result, 9.94,
    // lies between them, so ffmpeg takes the one at 9.96. A clip shorter than 1.5 frames would go
    // below zero, hence the floor.
    return std::max(0.0, end_secs - 1.5 * frame_secs);
}

// A missing file and an empty one both count as no picture; the error_code form reports a missing
// file without throwing.
bool made(const std::filesystem::path& picture) {
    std::error_code error;
    const auto size = std::filesystem::file_size(picture, error);
    return !error && size > 0;
}

} // namespace

std::expected<CompareFrames, std::string> take_compare_frames(const AppContext& app,
                                                              CompareRoom& room, std::uint64_t call,
                                                              const JobRequest& request,
                                                              double at_secs) {
    auto checked = check_sampled_pair(app, request);
    if (!checked)
        return std::unexpected(checked.error());
    const VideoInfo& output = checked->output;
    EncoderCommand& ffmpeg = checked->ffmpeg;
    const OutputFormat format = format_for_source(app, request);
    if (format.no_video)
        return std::unexpected(std::string(no_video_text));
    if (output.width == 0 || output.height == 0)
        return cannot("the output has no picture size");
    // std::clamp would hand NaN on, so a moment that is not finite, infinity included, becomes 0
    // first. With a last picture at 9.94, a request for 12 becomes 9.94 and one for -3 becomes 0.
    const double at = std::clamp(std::isfinite(at_secs) ? at_secs : 0.0, 0.0,
                                 last_picture_secs(request.output_path, output.duration_secs));
    const EncodePlan job = job_plan(request, format);

    auto pair = room.open(call);
    if (!pair)
        return std::unexpected(pair.error());
    const auto original = pair->folder / std::string(compare_original_name);
    const auto result = pair->folder / std::string(compare_result_name);
    ffmpeg.args = compare_arguments(
        ffmpeg_file_url(request.output_path), job, at, output.width, output.height,
        ComparePictureUrls{ffmpeg_file_url(platform::path_to_utf8_lossy(original)),
                           ffmpeg_file_url(platform::path_to_utf8_lossy(result))});
    auto outcome = run_sampling(std::move(ffmpeg), room.stop_of(call), compare_time_limit);
    // The first cause found wins. The files are looked at last, as they only tell something once
    // the run itself went well.
    std::optional<std::string> failed;
    if (room.moot(call))
        failed = std::string(compare_moot_text); // its ffmpeg was stopped, whatever it said
    else if (!outcome)
        failed = outcome.error();
    else if (failed_for_no_video(*outcome))
        failed = std::string(no_video_text);
    else if (auto why = sampling_failure(*outcome, compare_time_limit))
        failed = "Could not take the pictures: " + *why;
    else if (!made(original) || !made(result))
        failed = "Could not take the pictures: ffmpeg made no picture of that moment";
    if (failed) {
        room.discard(*pair);
        return std::unexpected(*failed);
    }
    // The call can still become moot after the check above; install() decides under the room's
    // lock and, when it refuses, has already removed the files.
    if (!room.install(*pair))
        return std::unexpected(std::string(compare_moot_text));
    return CompareFrames{
        .token = pair->token, .width = output.width, .height = output.height, .at_secs = at};
}

} // namespace clipsqueeze::engine

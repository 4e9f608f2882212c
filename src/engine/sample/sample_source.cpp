/*
 * Prepares what a sampling run needs before ffmpeg starts: a checked request, the ffmpeg command,
 * a scratch folder and stretches aligned to the source's keyframes. Most steps pass the first
 * error on as text, but keyframe alignment is optional and falls back to the stretches it was
 * given.
 */
#include "engine/sample/sample_source.hpp"

#include "engine/process/local_path.hpp"
#include "engine/report/mp4_boxes.hpp"
#include "engine/report/probe.hpp"
#include "engine/sample/sample_measure.hpp"
#include "platform/paths.hpp"

namespace clipsqueeze::engine {

// The request is checked before ffmpeg is looked for, so a bad request is reported first when both
// would fail.
std::expected<EncoderCommand, std::string> check_sampled_input(const AppContext& app,
                                                               const JobRequest& request) {
    if (auto checked = check_request(request, RequestUse::sampling); !checked)
        return std::unexpected(checked.error());
    return find_ffmpeg(app);
}

// Builds on check_sampled_input and then adds the output: its path is checked before the file is
// probed. The pair is returned only when both sides succeeded.
std::expected<SampledPair, std::string> check_sampled_pair(const AppContext& app,
                                                           const JobRequest& request) {
    auto ffmpeg = check_sampled_input(app, request);
    if (!ffmpeg)
        return std::unexpected(ffmpeg.error());
    if (auto checked = check_local_path(request.output_path); !checked)
        return std::unexpected("Invalid output path: " + checked.error());
    // A finished output deleted or moved since is gone, not without a duration.
    auto output = probe_file_once_seen(app, request.output_path);
    if (!output)
        return std::unexpected(output.error());
    return SampledPair{std::move(*ffmpeg), std::move(*output)};
}

std::expected<ScratchFolder, std::string> sample_folder(const std::filesystem::path& parent) {
    auto folder = ScratchFolder::create(parent);
    if (!folder)
        return std::unexpected("Failed to create a folder for the samples: " + folder.error());
    return std::move(*folder);
}

// An empty box is made an error here, so a caller that gets a value has bytes to parse. They are
// enough for video_keyframes but not for measure_sample, which weighs the whole file.
std::expected<std::string, std::string> read_movie_box(const std::filesystem::path& file) {
    auto layout = read_mp4_layout(file);
    if (!layout)
        return std::unexpected(layout.error());
    if (layout->movie.empty())
        return std::unexpected(std::string("no movie box"));
    return std::move(layout->movie);
}

// Failing to read the box is no error: sampling still works from the planned starts. The same
// happens when the track lists no keyframes, as start_at_keyframes then finds none to move back
// to.
std::vector<Stretch> at_keyframes_of(const std::string& file, std::vector<Stretch> stretches) {
    const auto movie = read_movie_box(platform::path_from_utf8(file));
    if (!movie)
        return stretches;
    const Keyframes keyframes = video_keyframes(*movie);
    return start_at_keyframes(std::move(stretches), keyframes.times, keyframes.frame_secs);
}

} // namespace clipsqueeze::engine

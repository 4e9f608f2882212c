#include "engine/sample/sample_source.hpp"

#include "engine/process/local_path.hpp"
#include "engine/report/mp4_boxes.hpp"
#include "engine/report/probe.hpp"
#include "engine/sample/sample_measure.hpp"
#include "platform/paths.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace clipsqueeze::engine {

std::expected<EncoderCommand, std::string> check_sampled_input(const AppContext& app,
                                                               const JobRequest& request) {
    if (!is_plain_resolution(request.resolution))
        return std::unexpected("Invalid resolution: " + request.resolution);
    if (auto checked = check_local_path(request.input_path); !checked)
        return std::unexpected("Invalid input path: " + checked.error());
    std::error_code missing;
    const auto status =
        std::filesystem::status(platform::path_from_utf8(request.input_path), missing);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return std::unexpected(std::string(not_regular_prefix) + request.input_path);
    auto ffmpeg = ffmpeg_command(app, {});
    if (!ffmpeg)
        return std::unexpected("Failed to find ffmpeg: " + ffmpeg.error());
    return std::move(*ffmpeg);
}

std::expected<SampledPair, std::string> check_sampled_pair(const AppContext& app,
                                                           const JobRequest& request) {
    auto ffmpeg = check_sampled_input(app, request);
    if (!ffmpeg)
        return std::unexpected(ffmpeg.error());
    if (auto checked = check_local_path(request.output_path); !checked)
        return std::unexpected("Invalid output path: " + checked.error());
    auto output = probe_video(app, request.output_path);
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

std::expected<std::string, std::string> read_movie_box(const std::filesystem::path& file) {
    auto layout = read_mp4_layout(file);
    if (!layout)
        return std::unexpected(layout.error());
    if (layout->movie.empty())
        return std::unexpected(std::string("no movie box"));
    return std::move(layout->movie);
}

std::vector<Stretch> at_keyframes_of(const std::string& file, std::vector<Stretch> stretches) {
    const auto movie = read_movie_box(platform::path_from_utf8(file));
    if (!movie)
        return stretches;
    const Keyframes keyframes = video_keyframes(*movie);
    return start_at_keyframes(std::move(stretches), keyframes.times, keyframes.frame_secs);
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected(std::string(std::strerror(errno)));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::unexpected(std::string("read failed"));
    return bytes;
}

} // namespace clipsqueeze::engine

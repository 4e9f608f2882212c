#include "engine/sample/sample_source.hpp"

#include "engine/process/local_path.hpp"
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
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected(std::string(std::strerror(errno)));
    // A movie box larger than this is not one of ffmpeg's.
    constexpr std::uint64_t most = 256u * 1024u * 1024u;
    std::uint64_t at = 0;
    for (int box = 0; box < 64; ++box) {
        char header[16];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(header, 8))
            break;
        auto byte = [&](int i) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(header[i]));
        };
        std::uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        const std::string type(header + 4, 4);
        if (size == 1) {
            if (!in.read(header + 8, 8))
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | byte(i);
        }
        if (size < 8)
            break;
        if (type == "moov") {
            if (size > most)
                break;
            std::string bytes(static_cast<std::size_t>(size), '\0');
            in.seekg(static_cast<std::streamoff>(at));
            if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
                break;
            return bytes;
        }
        at += size;
    }
    return std::unexpected(std::string("no movie box"));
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

#include "engine/sample/sample_source.hpp"

#include "engine/process/local_path.hpp"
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

std::expected<ScratchFolder, std::string> sample_folder(const std::filesystem::path& parent) {
    auto folder = ScratchFolder::create(parent);
    if (!folder)
        return std::unexpected("Failed to create a folder for the samples: " + folder.error());
    return std::move(*folder);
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

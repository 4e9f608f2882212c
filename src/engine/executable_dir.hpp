// The folder that holds the running executable (the bundled ffmpeg lives there).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::engine {

std::expected<std::filesystem::path, std::string> running_executable_dir();

} // namespace clipsqueeze::engine

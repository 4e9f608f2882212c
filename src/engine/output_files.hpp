// Whether a folder takes new files, asked before ffmpeg starts so that the refusal can say why.
// One file per platform.
// Threading: plain functions, safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::engine {

// Nothing when a new file can be made in `folder`; else the system's description of why not.
std::expected<void, std::string> check_folder_writable(const std::filesystem::path& folder);

} // namespace clipsqueeze::engine

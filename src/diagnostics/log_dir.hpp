// Where the application's log folder is on this platform; one definition per platform.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::diagnostics {

// The application's log folder as the platform places it (created by nobody here).
std::expected<std::filesystem::path, std::string> platform_log_dir();

} // namespace clipsqueeze::diagnostics

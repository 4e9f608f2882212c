// Where things are on this platform, and paths as the UTF-8 text they cross the bridge as. One
// implementation file per platform.
// Threading: plain functions, safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace clipsqueeze::platform {

std::filesystem::path path_from_utf8(std::string_view text);

// Any part that is not valid Unicode (bad bytes on POSIX, lone surrogates on Windows) becomes
// U+FFFD.
std::string path_to_utf8_lossy(const std::filesystem::path& path);

// The folder that holds the running executable (the bundled ffmpeg lives there).
std::expected<std::filesystem::path, std::string> running_executable_dir();

// The application's log folder as the platform places it (created by nobody here).
std::expected<std::filesystem::path, std::string> user_log_dir();

// The application's cache folder as the platform places it (created by whoever writes there).
std::expected<std::filesystem::path, std::string> user_cache_dir();

// The application's settings folder as the platform places it (created by whoever writes
// there): under $XDG_CONFIG_HOME (else ~/.config), or the roaming %APPDATA% on Windows.
std::expected<std::filesystem::path, std::string> user_config_dir();

} // namespace clipsqueeze::platform

// Files that a program keeps for itself in a folder the user may have linked elsewhere: a link
// (a reparse point on Windows) is told apart and never read through. Errors are the system's
// own description, or "it is a link".
// Threading: plain functions, safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace clipsqueeze::platform {

// True when `path` itself is a link, whatever it points to (or nothing); false when it is
// anything else or missing.
bool is_link(const std::filesystem::path& path);

// The whole content of a plain file that is not a link; a link, folder or device is refused.
std::expected<std::string, std::string> read_plain_file(const std::filesystem::path& file);

} // namespace clipsqueeze::platform

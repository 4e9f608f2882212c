// A file's size as the file system reports it now.
// Threading: safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze {

// The error is the system's description.
std::expected<std::uint64_t, std::string> file_size_of(const std::filesystem::path& path);

} // namespace clipsqueeze

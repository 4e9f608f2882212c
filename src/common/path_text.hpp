// Paths cross the bridge as UTF-8 text; these convert at that edge on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace clipsqueeze {

std::filesystem::path path_from_utf8(std::string_view text);

// Any part that is not valid Unicode (bad bytes on POSIX, lone surrogates on Windows) becomes
// U+FFFD.
std::string path_to_utf8_lossy(const std::filesystem::path& path);

} // namespace clipsqueeze

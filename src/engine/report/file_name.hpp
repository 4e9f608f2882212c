// The file name shown for a path: its last component, under the platform's rules or either
// platform's, so that both can be checked anywhere.
#pragma once

#include <string>
#include <string_view>

namespace clipsqueeze::engine {

// The last component of a path under the platform's rules; empty for a root, a drive or "..".
std::string file_name_of(std::string_view path);
// The same under each platform's rules: "/" separates on POSIX; on Windows both backslash and
// "/" do, after a drive (C:) or share (//server/share) prefix.
std::string file_name_of_posix(std::string_view path);
std::string file_name_of_windows(std::string_view path);

} // namespace clipsqueeze::engine

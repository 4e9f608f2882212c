// Where a compression may write, decided before ffmpeg starts: never over its own input, only
// into a folder that takes files, and over an existing file only by renaming a finished one.
// Threading: plain functions over the file system.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

inline constexpr std::string_view output_is_input_text =
    "The output is the same file as the input; choose another name";
inline constexpr std::string_view output_is_folder_text = "The output path is a folder";
inline constexpr std::string_view folder_not_writable_prefix =
    "Cannot write to the output folder: ";
inline constexpr std::string_view temporary_failed_prefix =
    "Cannot create a temporary file in the output folder: ";

// True when both paths reach one file by any route (symbolic link, hard link, linked folder,
// "./" or "//"): by device and inode when both exist, else by canonical folder and name.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

struct OutputPlan {
    // Where ffmpeg writes: the output itself, or a hidden temporary beside the file it replaces.
    std::filesystem::path write_to;
    // The existing file that the finished temporary is renamed over (a link's target, so the
    // link stays); none when the output is new.
    std::optional<std::filesystem::path> replaces;
};

// The checks in order (same file, a folder, a folder that takes no files), then for an existing
// file a free name for its temporary. The error is the text the command refuses with.
std::expected<OutputPlan, std::string> plan_output(const std::filesystem::path& input,
                                                   const std::filesystem::path& output);

// "clip.mp4" and "4f2a9c" → ".clip.clipsqueeze-4f2a9c.mp4": hidden, with the extension ffmpeg
// picks the container by, cut at a character boundary to stay within 255 bytes.
std::string temporary_name(std::string_view target_name, std::string_view tag);

// Renames the finished temporary over the file it replaces, with that file's permissions.
std::expected<void, std::string> replace_with_finished(const OutputPlan& plan);

} // namespace clipsqueeze::engine

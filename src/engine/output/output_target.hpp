// Where a compression may write, decided before ffmpeg starts: never over its own input, only
// into a folder that takes files, always into a temporary of its own beside the output (so no
// two writers ever share a file), which becomes the output only once finished: over an existing
// file by renaming, onto a new name only while that name is still free.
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
inline constexpr std::string_view not_a_file_name_text = "Choose a file name, not a folder";
inline constexpr std::string_view unusable_output_prefix = "Cannot use the output path: ";

// True when both paths reach one file by any route (symbolic link, hard link, linked folder,
// "./" or "//"): by device and inode when both exist, else by canonical folder and name.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

struct OutputPlan {
    // The name the user chose.
    std::filesystem::path output;
    // Where ffmpeg writes: a hidden temporary, created empty and only by this job, beside the
    // file it becomes. It is only ever renamed into place finished, or removed.
    std::filesystem::path write_to;
    // The existing file that the finished temporary is renamed over (a link's target, so the
    // link stays); none when the output is new.
    std::optional<std::filesystem::path> replaces;
};

// The checks in order (same file, a folder, a name that is no file name, a path the system
// cannot look at, a pipe or device, a folder that takes no files), then the job's temporary.
// The error is the text the command refuses with.
std::expected<OutputPlan, std::string> plan_output(const std::filesystem::path& input,
                                                   const std::filesystem::path& output);

// "clip.mp4" and "4f2a9c" → ".clip.clipsqueeze-4f2a9c.mp4": hidden, with the extension ffmpeg
// picks the container by, cut at a character boundary to stay within 255 bytes.
std::string temporary_name(std::string_view target_name, std::string_view tag);

// Where a finished file ended up.
struct Placed {
    std::filesystem::path path;
    // False when a new output's name was taken while the job ran (another program wrote it):
    // the finished file is then beside it under "name (2).mp4" or the next free number
    // (numbered_name: cut to stay within 255 bytes).
    bool at_chosen_name = true;
};

// Puts the finished temporary in its place: renamed over the file it replaces (with that file's
// permissions), or moved onto the new name if that is still free.
std::expected<Placed, std::string> place_finished(const OutputPlan& plan);

// After a failure or a cancel: the unfinished temporary goes, so that no file that cannot play
// lies beside the user's under a name that looks like a result; the file it was to replace
// stays as it was. Gives where the unfinished file is still kept when it could not be removed
// (a folder that no longer takes changes).
std::optional<std::filesystem::path> remove_unfinished(const OutputPlan& plan);

// A finished file that could not be put in its place: moved, visible, to the first free
// numbered name beside where it was written ("name (2).mp4", ...), or left where it is when
// even that fails. Gives where it is.
std::filesystem::path keep_finished(const OutputPlan& plan);

} // namespace clipsqueeze::engine

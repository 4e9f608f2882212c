// What a queue's files are called: the default output name (the same rule the page uses for the
// single job's Save dialog) and the numbered names a queue falls back to, and which files of a
// folder a queue takes. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

inline constexpr std::string_view output_suffix = "_compressed.mp4";
// File systems take at most 255 bytes for one name (Linux counts UTF-8 bytes).
inline constexpr std::size_t max_name_bytes = 255;

// The extensions of the Open dialog's "Video" filter, matched in any letter case.
inline constexpr std::array<std::string_view, 9> video_extensions = {
    "mp4", "mkv", "mov", "avi", "webm", "ts", "mts", "m2ts", "flv"};

// "clip.mov" → "clip_compressed.mp4": the name without its last extension (the last dot and what
// follows, when something does), then "_compressed.mp4"; the stem is cut at a character
// boundary so that the whole name fits in 255 bytes.
std::string default_output_name(std::string_view file_name);

// The `number`th name for `name` ("a_compressed.mp4", 2 → "a_compressed (2).mp4"); 1 is the
// name itself. The stem is cut so that the name still fits in 255 bytes.
std::string numbered_name(std::string_view name, std::uint32_t number);

// The first of the numbered names of `name` that `taken` does not hold, trying at most
// `attempts`; none when all were taken.
std::optional<std::string> first_free_name(std::string_view name,
                                           const std::function<bool(const std::string&)>& taken,
                                           std::uint32_t attempts = 9999);

// Whether a folder's file of this name joins a queue: one the Open dialog's filter shows, and not
// hidden (a job's own temporaries are hidden files with the same extensions).
bool is_video_file_name(std::string_view file_name);

} // namespace clipsqueeze::engine

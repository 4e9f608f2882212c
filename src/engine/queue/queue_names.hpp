// What a queue's files are called: the default output name (the same rule the page uses for the
// single job's Save dialog) and the first free one of its numbered names (output_names), and
// which files of a folder a queue takes. Pure.
#pragma once

#include "engine/output/output_names.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

inline constexpr std::string_view output_suffix = "_compressed.mp4";

// The extensions of the Open dialog's "Video" filter, matched in any letter case.
inline constexpr std::array<std::string_view, 9> video_extensions = {
    "mp4", "mkv", "mov", "avi", "webm", "ts", "mts", "m2ts", "flv"};

// "clip.mov" → "clip_compressed.mp4": the name without its last extension (the last dot and what
// follows, when something does), then "_compressed.mp4"; the stem is cut at a character
// boundary so that the whole name fits in 255 bytes.
std::string default_output_name(std::string_view file_name);

// The first of the numbered names of `name` that `taken` does not hold, trying at most
// `attempts`; none when all were taken.
std::optional<std::string> first_free_name(std::string_view name,
                                           const std::function<bool(const std::string&)>& taken,
                                           std::uint32_t attempts = 9999);

// Whether a folder's file of this name joins a queue: one the Open dialog's filter shows, and not
// hidden (a job's own temporaries are hidden files with the same extensions).
bool is_video_file_name(std::string_view file_name);

} // namespace clipsqueeze::engine

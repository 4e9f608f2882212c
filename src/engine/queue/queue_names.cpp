/*
 * Builds and tests names as plain text, without touching the disk. Whether a name is free is asked
 * of the caller's `taken`, and the length limit is left to fitted_name.
 */
#include "engine/queue/queue_names.hpp"

#include "common/ascii.hpp"

#include <algorithm>

namespace clipsqueeze::engine {

namespace {

bool same_letters(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

} // namespace

std::string default_output_name(std::string_view file_name) {
    // For "clip.mov" the dot is at 4 and 5 < 8, so the stem is "clip"; for "clip." 5 < 5 fails and
    // the whole name is kept.
    const std::size_t dot = file_name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot + 1 < file_name.size();
    return fitted_name(has_extension ? file_name.substr(0, dot) : file_name, output_suffix);
}

std::optional<std::string> first_free_name(std::string_view name,
                                           const std::function<bool(const std::string&)>& taken,
                                           std::uint32_t attempts) {
    for (std::uint32_t number = 1; number <= attempts; ++number) {
        std::string candidate = numbered_name(name, number);
        if (!taken(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool is_video_file_name(std::string_view file_name) {
    // The empty check must come first, since front() on an empty view is undefined.
    if (file_name.empty() || file_name.front() == '.')
        return false;
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    // A name ending in a dot gives an empty extension here, which matches none of the list.
    const std::string_view extension = file_name.substr(dot + 1);
    return std::any_of(video_extensions.begin(), video_extensions.end(),
                       [&](std::string_view known) { return same_letters(extension, known); });
}

} // namespace clipsqueeze::engine

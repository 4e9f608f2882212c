/*
 * Splits, shortens and numbers file names; numbering splits the name first, then refits its stem
 * around the longer ending.
 */
#include "engine/output/output_names.hpp"

#include "common/utf8.hpp"

namespace clipsqueeze::engine {

SplitName split_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // In ".." the last dot is at 1, so the test for 0 misses it.
    if (dot == std::string_view::npos || dot == 0 || name == "..")
        return SplitName{name, {}};
    return SplitName{name.substr(0, dot), name.substr(dot)};
}

std::string fitted_name(std::string_view stem, std::string_view ending, std::size_t room) {
    // Unsigned subtraction would wrap; an ending that fills the room leaves the stem 0 bytes.
    const std::size_t left = room > ending.size() ? room - ending.size() : 0;
    std::string name(stem.substr(0, utf8_cut_point(stem, left)));
    name += ending;
    return name;
}

std::string numbered_name(std::string_view name, std::uint32_t number) {
    if (number <= 1)
        return std::string(name);
    const SplitName split = split_extension(name);
    // For "clip.mp4" and 2 the ending " (2).mp4" takes 8 bytes, leaving the stem 247.
    return fitted_name(split.stem,
                       " (" + std::to_string(number) + ")" + std::string(split.extension));
}

} // namespace clipsqueeze::engine

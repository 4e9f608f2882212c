// What an output's file name may be, for every writer: at most 255 bytes (what file systems
// take for one name; Linux counts UTF-8 bytes), cut at a character boundary with its extension
// kept, and the numbered names ("clip (2).mp4", "clip (3).mp4", ...) that stand in for a name
// that is taken. Pure; names are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

inline constexpr std::size_t max_name_bytes = 255;

// "clip.mp4" → "clip" and ".mp4", as std::filesystem splits a file name: from the last dot,
// unless that dot starts the name (".profile" has no extension) or the name is "." or "..".
struct SplitName {
    std::string_view stem;
    std::string_view extension; // with its dot; empty when there is none
};
SplitName split_extension(std::string_view name);

// `stem` then `ending`, the stem cut at a character boundary so that the whole takes at most
// `room` bytes.
std::string fitted_name(std::string_view stem, std::string_view ending,
                        std::size_t room = max_name_bytes);

// The `number`th name for `name`: 1 is the name itself, then "clip (2).mp4", "clip (3).mp4"...
// (the number before the extension), the stem cut so that the name stays within 255 bytes.
std::string numbered_name(std::string_view name, std::uint32_t number);

} // namespace clipsqueeze::engine

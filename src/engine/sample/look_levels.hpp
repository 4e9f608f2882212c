// The three looks a compression can aim at, as SSIM levels, and the one a figure reaches. Pure.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace clipsqueeze::engine {

struct LookLevel {
    std::string_view id; // as the page names it
    double min_ssim = 0.0;
};

// From x264's own reference points on camera footage: its "visually lossless" rate factor 18
// lands at about 0.985 and above, its default 23 about 0.97, and 28, where softening starts to
// show on a big screen, about 0.95. Ordered from the closest look down.
inline constexpr std::array<LookLevel, 3> look_levels{{
    {"indistinguishable", 0.985},
    {"very_close", 0.97},
    {"good", 0.95},
}};

std::optional<LookLevel> find_look_level(std::string_view id);

// The closest look that `ssim` reaches; empty text below all three.
std::string_view level_reached(double ssim);

} // namespace clipsqueeze::engine

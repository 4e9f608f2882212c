/*
 * Finds a look by its exact id or by a measured figure; both walk the table from the top.
 */
#include "engine/sample/look_levels.hpp"

namespace clipsqueeze::engine {

std::optional<LookLevel> find_look_level(std::string_view id) {
    for (const LookLevel& level : look_levels)
        if (level.id == id)
            return level;
    return std::nullopt;
}

// Relies on the table's falling order: 0.975 misses 0.985 and stops at very_close.
std::string_view level_reached(double ssim) {
    for (const LookLevel& level : look_levels)
        if (ssim >= level.min_ssim)
            return level.id;
    return {};
}

} // namespace clipsqueeze::engine

/*
 * Spreads stretches evenly over a clip from its duration alone, then can pull their starts back
 * onto keyframes. plan_samples comes first, and start_at_keyframes changes only the starts, so
 * covered_secs gives the same sum before and after.
 */
#include "engine/sample/sample_plan.hpp"

#include <algorithm>
#include <cmath>

namespace clipsqueeze::engine {

std::vector<Stretch> plan_samples(double duration_secs, const SampleShape& shape) {
    if (!std::isfinite(duration_secs) || duration_secs <= 0.0)
        return {};
    if (duration_secs <= shape.whole_below_secs || shape.most <= 1)
        return {Stretch{0.0, duration_secs}};
    const double wanted = std::round(duration_secs / shape.secs_per_stretch);
    // The lower bound of 1 keeps the divisions below from dividing by zero. With measure_shape, 30
    // s rounds to 2 stretches and is raised to 3, while 90 s gives 5.
    const std::size_t count = std::clamp<std::size_t>(static_cast<std::size_t>(wanted),
                                                      std::max<std::size_t>(shape.fewest, 1),
                                                      std::max(shape.most, shape.fewest));
    // The last term keeps a stretch within its share, so stretches do not overlap and
    // `duration_secs - length` is not negative. For 90 s the length is 2 s and the share 18 s,
    // which puts the starts at 8, 26, 44, 62 and 80.
    const double length =
        std::min({shape.longest_secs, shape.total_secs / static_cast<double>(count),
                  duration_secs / static_cast<double>(count)});
    const double share = duration_secs / static_cast<double>(count);
    std::vector<Stretch> stretches;
    stretches.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * share;
        const double start = std::clamp(centre - length / 2.0, 0.0, duration_secs - length);
        stretches.push_back(Stretch{start, length});
    }
    return stretches;
}

std::vector<Stretch> start_at_keyframes(std::vector<Stretch> stretches,
                                        const std::vector<double>& keyframes, double frame_secs) {
    for (Stretch& stretch : stretches) {
        // Needs `keyframes` in ascending order. With keyframes at 0, 4 and 8 and frames of 0.04 s,
        // a start at 6 becomes 4.01. Two stretches between the same keyframes end up with the same
        // start.
        const auto after = std::upper_bound(keyframes.begin(), keyframes.end(), stretch.start_secs);
        if (after != keyframes.begin())
            stretch.start_secs = *(after - 1) + frame_secs / 4.0;
    }
    return stretches;
}

double covered_secs(const std::vector<Stretch>& stretches) {
    double total = 0.0;
    for (const Stretch& stretch : stretches)
        total += stretch.length_secs;
    return total;
}

} // namespace clipsqueeze::engine

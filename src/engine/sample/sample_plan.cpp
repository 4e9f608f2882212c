#include "engine/sample/sample_plan.hpp"

#include <algorithm>
#include <cmath>

namespace clipsqueeze::engine {

std::vector<Stretch> plan_samples(double duration_secs, const SampleShape& shape) {
    if (!std::isfinite(duration_secs) || duration_secs <= 0.0 || shape.length_secs <= 0.0)
        return {};
    if (duration_secs <= 3.0 * shape.length_secs || shape.most <= 1)
        return {Stretch{0.0, duration_secs}};
    const double wanted = std::round(duration_secs / shape.secs_per_stretch);
    const std::size_t count = std::clamp<std::size_t>(static_cast<std::size_t>(wanted), 2,
                                                      std::max<std::size_t>(shape.most, 2));
    const double share = duration_secs / static_cast<double>(count);
    std::vector<Stretch> stretches;
    stretches.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * share;
        const double start =
            std::clamp(centre - shape.length_secs / 2.0, 0.0, duration_secs - shape.length_secs);
        stretches.push_back(Stretch{start, shape.length_secs});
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

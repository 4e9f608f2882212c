// Where a clip is sampled: a few short stretches spread over it, the whole clip when it is short.
// Pure.
#pragma once

#include <cstddef>
#include <vector>

namespace clipsqueeze::engine {

struct Stretch {
    double start_secs = 0.0;
    double length_secs = 0.0;

    bool operator==(const Stretch&) const = default;
};

struct SampleShape {
    double whole_below_secs = 10.0; // a clip this short is sampled whole
    double total_secs = 10.0;       // what the stretches cover together at most
    double longest_secs = 2.0;      // each stretch at most
    std::size_t fewest = 3;
    std::size_t most = 5;
    double secs_per_stretch = 20.0; // one more stretch for each this much of clip
};

// What the size estimate and the look check measure: three stretches of 2 s up to a minute
// (a tenth of a minute's clip), then one more for each 20 s, up to five.
inline constexpr SampleShape measure_shape{};
// What the same-look search encodes at each of its steps: half as much, since it encodes it
// several times, and its figure settles sooner than a size does.
inline constexpr SampleShape search_shape{3.0, 3.0, 1.0, 3, 3, 20.0};

// A clip no longer than `whole_below_secs` is one stretch, the whole clip. A longer one has one
// stretch per `secs_per_stretch` (from `fewest` to `most`), sharing `total_secs`, each centred in
// its share of the clip, so that neither the first nor the last seconds (titles, credits) weigh
// more than the rest. Nothing for a duration that is not above zero or not finite.
std::vector<Stretch> plan_samples(double duration_secs, const SampleShape& shape = measure_shape);

// Each stretch moved back to the latest of `keyframes` (seconds) at or before its start, and a
// quarter of a frame past it: a player seeking there decodes from that keyframe on and throws
// nothing away. A stretch with no keyframe before it stays.
std::vector<Stretch> start_at_keyframes(std::vector<Stretch> stretches,
                                        const std::vector<double>& keyframes, double frame_secs);

// The seconds the stretches cover together.
double covered_secs(const std::vector<Stretch>& stretches);

} // namespace clipsqueeze::engine

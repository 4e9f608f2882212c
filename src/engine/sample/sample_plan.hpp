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
    double length_secs = 2.0;       // each stretch
    std::size_t most = 5;           // stretches at most, on a long clip
    double secs_per_stretch = 20.0; // one more stretch for each this much of clip
};

// What the size estimate and the look check measure: 2-second stretches.
inline constexpr SampleShape measure_shape{};
// What the same-look search encodes at each step: shorter, since it encodes them several times.
inline constexpr SampleShape search_shape{1.0, 4, 20.0};

// A clip no longer than three stretches is one stretch, the whole clip. A longer one has one
// stretch per `secs_per_stretch` (at least two, at most `most`), each centred in its share of
// the clip, so that neither the first nor the last seconds (titles, credits) weigh more than the
// rest. Nothing for a duration that is not above zero or not finite.
std::vector<Stretch> plan_samples(double duration_secs, const SampleShape& shape = measure_shape);

// The seconds the stretches cover together.
double covered_secs(const std::vector<Stretch>& stretches);

} // namespace clipsqueeze::engine

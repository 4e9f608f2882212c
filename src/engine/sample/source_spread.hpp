// How the source's own encoder spread its bytes over the clip, against what the stretches hold:
// a clip whose busy part is short (a zoom into detail, a burst of motion) spends most of its
// bytes there, and a few stretches meet it more or less often than the whole clip does. The
// source's frame sizes come from its container's tables, read without decoding. Pure.
#pragma once

#include "engine/sample/sample_measure.hpp"
#include "engine/sample/sample_plan.hpp"

#include <vector>

namespace clipsqueeze::engine {

// What a sampled frame weighs against the clip's frame of its kind, from the source's sizes: the
// clip's mean keyframe (or other frame) over the stretches' mean one. 1 where the source says
// nothing (no sizes, no frame of that kind in the stretches); never beyond most_spread_factor
// either way, since a source's rate control can waste bytes where the picture needs none.
struct SpreadWeights {
    double keyframe = 1.0; // the samples' opening keyframes, as the output's keyframes
    double other = 1.0;    // the samples' other frames
};

inline constexpr double most_spread_factor = 4.0;

// `stretches` as encoded (at the source's keyframes); a stretch holds the frames decoded from
// half a frame before its start up to half a frame before its end.
SpreadWeights spread_weights(const Keyframes& source, const std::vector<Stretch>& stretches);

} // namespace clipsqueeze::engine

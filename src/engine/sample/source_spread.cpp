/*
 * Averages the source's stored frame sizes twice, over the whole clip and over the stretches, with
 * keyframes kept apart from other frames, and returns the clamped ratio of the two means for each
 * kind.
 */
#include "engine/sample/source_spread.hpp"

#include <algorithm>
#include <cmath>

namespace clipsqueeze::engine {

namespace {

struct Mean {
    double bytes = 0.0;
    double count = 0.0;

    void add(std::uint64_t size) {
        bytes += static_cast<double>(size);
        count += 1.0;
    }
    // Must be false before value() is called; zero total bytes also count as empty, so factor
    // never divides by a zero mean.
    bool empty() const { return count <= 0.0 || bytes <= 0.0; }
    double value() const { return bytes / count; }
};

double factor(const Mean& clip, const Mean& sampled) {
    if (clip.empty() || sampled.empty())
        return 1.0;
    // Means of 3000 over 1000 bytes give 3; 10000 over 1000 is held to 4.
    return std::clamp(clip.value() / sampled.value(), 1.0 / most_spread_factor, most_spread_factor);
}

} // namespace

SpreadWeights spread_weights(const Keyframes& source, const std::vector<Stretch>& stretches) {
    if (source.frames.empty() || stretches.empty())
        return {};
    Mean clip_keys, clip_others, sampled_keys, sampled_others;
    for (const StoredFrame& frame : source.frames)
        (frame.key ? clip_keys : clip_others).add(frame.bytes);
    const double half = std::isfinite(source.frame_secs) ? source.frame_secs / 2.0 : 0.0;
    for (const Stretch& stretch : stretches) {
        // With 0.04 s frames, a stretch of 2 s from 10 s takes times from 9.98 up to, not
        // including, 11.98, so slight rounding of a timestamp moves no frame across an edge.
        const double from = stretch.start_secs - half;
        const double to = stretch.start_secs + stretch.length_secs - half;
        // The binary search needs the frames in ascending order of secs.
        const auto first = std::lower_bound(
            source.frames.begin(), source.frames.end(), from,
            [](const StoredFrame& frame, double secs) { return frame.secs < secs; });
        for (auto frame = first; frame != source.frames.end() && frame->secs < to; ++frame)
            (frame->key ? sampled_keys : sampled_others).add(frame->bytes);
    }
    return SpreadWeights{factor(clip_keys, sampled_keys), factor(clip_others, sampled_others)};
}

} // namespace clipsqueeze::engine

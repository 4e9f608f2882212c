/*
 * Adds up the samples' seconds, frames and bytes, then works out from the sums what the whole clip
 * would weigh. Sound and container grow by the ratio of clip to sampled seconds, while video is
 * rebuilt from a count of keyframes and other frames. Two further checks judge the length itself:
 * whether the track tables contradict the stated one, and whether the samples came back too short
 * for it.
 */
#include "engine/sample/extrapolate.hpp"

#include <algorithm>
#include <cmath>

namespace clipsqueeze::engine {

namespace {

// Gives 0 for a NaN, infinite, zero or negative figure, which could not be turned into an unsigned
// count; the rest is rounded to the nearest byte.
std::uint64_t whole_bytes(double bytes) {
    if (!std::isfinite(bytes) || bytes <= 0.0)
        return 0;
    return static_cast<std::uint64_t>(std::llround(bytes));
}

} // namespace

SizeEstimate extrapolate(const std::vector<SampleMeasure>& samples, double duration_secs,
                         std::uint32_t keyframe_interval, SpreadWeights spread) {
    SizeEstimate estimate;
    estimate.samples = static_cast<std::uint32_t>(samples.size());
    double seconds = 0.0;
    double frames = 0.0;
    double openings = 0.0;
    double opening_bytes = 0.0;
    double other_frame_bytes = 0.0;
    double audio = 0.0;
    double other = 0.0;
    double tables = 0.0;
    double fixed = 0.0;
    for (const SampleMeasure& sample : samples) {
        seconds += sample.seconds;
        audio += static_cast<double>(sample.audio_bytes);
        other += static_cast<double>(sample.other_bytes);
        tables += static_cast<double>(sample.table_bytes);
        fixed += static_cast<double>(sample.fixed_bytes);
        // A sample without pictures still counts for seconds, sound and container, but not as an
        // opening, which would pull the mean keyframe down.
        if (sample.video_frames == 0)
            continue;
        frames += sample.video_frames;
        openings += 1.0;
        opening_bytes += static_cast<double>(sample.first_video_frame);
        other_frame_bytes += static_cast<double>(sample.other_video_frames);
    }
    estimate.sampled_secs = seconds;
    // Without a usable ratio only the sample count and sampled seconds are filled in. The negated
    // test also catches a NaN sum.
    if (samples.empty() || !(seconds > 0.0) || !std::isfinite(duration_secs) ||
        duration_secs <= 0.0)
        return estimate;
    const double scale = duration_secs / seconds;
    double video = 0.0;
    // With both weights 1: three 2 s samples of 50 frames for a 60 s clip give a scale of 10 and
    // 1500 frames, so 6 keyframes at interval 250. At 40000 bytes an opening and 2000 another
    // frame, that is 240000 + 1494 * 2000 = 3228000 bytes.
    if (openings > 0.0) {
        const double clip_frames = std::max(1.0, std::round(frames * scale));
        const double keyframes = std::ceil(
            clip_frames / static_cast<double>(std::max<std::uint32_t>(keyframe_interval, 1)));
        const double opening = spread.keyframe * opening_bytes / openings;
        const double others = frames - openings;
        // Samples of a single frame each leave no other frames to average, so the opening's weight
        // stands in and nothing is divided by zero.
        const double other_frame =
            others > 0.0 ? spread.other * other_frame_bytes / others : opening;
        video = keyframes * opening + std::max(0.0, clip_frames - keyframes) * other_frame;
    }
    estimate.video_bytes = whole_bytes(video);
    estimate.audio_bytes = whole_bytes(audio * scale);
    // The fixed bytes are averaged, not scaled: three samples with 900 each add 900.
    estimate.container_bytes =
        whole_bytes((other + tables) * scale + fixed / static_cast<double>(samples.size()));
    estimate.bytes = estimate.video_bytes + estimate.audio_bytes + estimate.container_bytes;
    return estimate;
}

// Both gaps must be exceeded. With tables ending at 4 s, a stated 5.5 s is over a quarter longer
// but only 1.5 s away, so it stands; a stated 10 s gives 4.
std::optional<double> length_from_tables(double stated_secs, double tracks_end_secs) {
    if (!std::isfinite(tracks_end_secs) || tracks_end_secs <= 0.0)
        return std::nullopt;
    // Sound a little longer than the pictures, an edit list's trim: the stated length stands.
    const bool far_longer = !std::isfinite(stated_secs) || (stated_secs > tracks_end_secs * 1.25 &&
                                                            stated_secs - tracks_end_secs > 2.0);
    if (!far_longer)
        return std::nullopt;
    return tracks_end_secs;
}

// For 12 s asked, 5 s read is short and 6 s is not; nothing asked is never short.
bool samples_read_short(const std::vector<SampleMeasure>& samples, double asked_secs) {
    double read = 0.0;
    for (const SampleMeasure& sample : samples)
        read += sample.seconds;
    return asked_secs > 0.0 && read < asked_secs / 2.0;
}

} // namespace clipsqueeze::engine

// From the samples' weights to the whole output's: each part scaled to the clip's length as it
// grows with it. Pure.
#pragma once

#include "engine/records.hpp"
#include "engine/sample/sample_measure.hpp"
#include "engine/sample/source_spread.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace clipsqueeze::engine {

// x264's longest distance between keyframes when the job sets none, in frames.
inline constexpr std::uint32_t x264_keyframe_interval = 250;

// Every sample opens with a keyframe, while the whole clip has one per keyframe interval (scene
// cuts show in the samples' other frames). So the video is its keyframes at the samples' mean
// opening frame plus its other frames at the samples' mean other frame; sound, subtitles and
// the sample tables go with the seconds; the fixed boxes are counted once. The mean frames are
// weighed by `spread`, how the source's own bytes are spread over the clip. `crf` is not set.
SizeEstimate extrapolate(const std::vector<SampleMeasure>& samples, double duration_secs,
                         std::uint32_t keyframe_interval = x264_keyframe_interval,
                         SpreadWeights spread = {});

// The length an estimate is made for when the file's stated length looks wrong: its tracks' own
// tables (`tracks_end_secs`) end far before it, as in a container whose header claims ten hours
// for five seconds of pictures. None while the stated length stands (within a quarter and two
// seconds of the tables', or no tables).
std::optional<double> length_from_tables(double stated_secs, double tracks_end_secs);

// Whether the samples read far less than the stretches asked of them (under half): the clip's
// pictures end before the length it was sampled for.
bool samples_read_short(const std::vector<SampleMeasure>& samples, double asked_secs);

} // namespace clipsqueeze::engine

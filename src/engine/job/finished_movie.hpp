// Whether the file an ffmpeg run says it finished is the whole movie it meant to write, read from
// its own boxes rather than by a second ffmpeg: on a queue of short clips that second start cost
// as much as a tenth of each file's encode.
#pragma once

#include "engine/report/mp4_boxes.hpp"

#include <optional>

namespace clipsqueeze::engine {

// The video track's duration in seconds when the file is one this program's ffmpeg writes and
// whole: its boxes follow each other from an "ftyp" to its last byte, its movie box lists a
// video track with pictures and a duration, and every chunk its tracks list starts inside the
// media data, whose size holds all their samples. Nothing when any of that is not so, which
// says only that this reader cannot vouch for the file. Pure.
std::optional<double> whole_movie_seconds(const Mp4Layout& layout);

} // namespace clipsqueeze::engine

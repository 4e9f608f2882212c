// A source without a moving picture, as the user is told of it, and ffmpeg's own words for it
// when this program did not know before it ran. Pure.
#pragma once

#include <string_view>

namespace clipsqueeze::engine {

// Every job, estimate, look check and comparison of a source with no video (cover art is none).
inline constexpr std::string_view no_video_text = "This file has no video";

// Whether one of ffmpeg's lines says that a video stream the command named is not there:
//   Stream map '0:v:0' matches no streams.
//   Stream specifier ':v:0' in filtergraph description [0:v:0]scale=100:-2[o] matches no streams.
// ("V" as well, which leaves cover art out). Any other stream, and any other line, is not.
bool says_no_video(std::string_view line);

// The same for any line of a whole report.
bool report_says_no_video(std::string_view report);

} // namespace clipsqueeze::engine

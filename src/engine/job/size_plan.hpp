// The bitrate plan of a compression aimed at a file size: how many bits the picture and the
// sound get, or why the size cannot give a watchable video. Pure.
#pragma once

#include "engine/job/encode_plan.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace clipsqueeze::engine {

// Sizes in this program's unit: 1 MB is 1048576 bytes, as the page writes them.
inline constexpr std::uint64_t bytes_per_megabyte = 1048576;

struct SizeGoal {
    double duration_secs = 0.0;
    std::uint64_t target_bytes = 0;
    std::uint32_t height = 0;      // the output picture's height in pixels
    std::uint64_t input_bytes = 0; // the source file's size
};

struct BitratePlan {
    std::uint32_t video_kbps = 0; // kilobits (1000 bits) per second, as ffmpeg's "k" suffix
    std::uint32_t audio_kbps = 0;
};

// The least video bitrate that still gives a watchable picture at this height.
std::uint32_t video_floor_kbps(std::uint32_t height);

// The audio and video bitrates that fill the target after the container's share, or the text
// that refuses the goal: a target no smaller than the source, or one below the floor.
std::expected<BitratePlan, std::string> plan_bitrates(const SizeGoal& goal);

// What both passes at `video_kbps` may spend over a short stretch. Without it x264's average
// on grainy pictures misses by up to a half, either way.
RateCeiling video_ceiling(std::uint32_t video_kbps);

// The video bitrate for a second attempt when the first came out `actual_bytes` long.
std::uint32_t lower_video_kbps(std::uint32_t video_kbps, std::uint64_t target_bytes,
                               std::uint64_t actual_bytes);

// The error of a result that is still over its target after the second attempt.
std::string over_target_text(std::uint64_t target_bytes, std::uint64_t actual_bytes);

// A size as the page shows it: B, then KB and MB with one decimal, GB with two ("512 B",
// "1.5 KB", "240.0 MB", "1.20 GB"). Every text of this program that names a size uses it.
std::string size_text(std::uint64_t bytes);

// "8 MB" for a whole number of megabytes, "9.5 MB" otherwise (one decimal).
std::string megabytes_text(std::uint64_t bytes);

// m:ss, or h:mm:ss from an hour on; fractions of a second dropped (the page's duration format).
std::string duration_text(double seconds);

} // namespace clipsqueeze::engine

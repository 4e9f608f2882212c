// What one encoded sample weighs, read from its MP4 boxes: the video's opening keyframe apart
// from its other frames, the sound, and the container's tables apart from its fixed boxes.
// Pure.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

struct SampleMeasure {
    double seconds = 0.0; // the video track's duration (the longest track's without video)
    std::uint32_t video_frames = 0;
    std::uint64_t first_video_frame = 0; // bytes of the keyframe every sample opens with
    std::uint64_t other_video_frames = 0;
    std::uint64_t audio_bytes = 0;
    std::uint64_t other_bytes = 0; // other tracks' samples (subtitles)
    std::uint64_t table_bytes = 0; // the sample tables, which grow with the duration
    std::uint64_t fixed_bytes = 0; // the rest of the file, the same however long it runs
};

// Reads a whole MP4 file as ffmpeg's muxer writes it. The error says what is missing.
std::expected<SampleMeasure, std::string> measure_sample(std::string_view file);

// When the first video track's keyframes are decoded, in seconds from its start, and how long
// one frame lasts, from the movie box (`file` needs to hold no more of the file than that box).
// Empty when the track lists no keyframes (then every frame is one) or has no video.
struct StoredFrame {
    double secs = 0.0; // decoded at
    std::uint64_t bytes = 0;
    bool key = false;
};
struct Keyframes {
    std::vector<double> times;
    double frame_secs = 0.0;
    double end_secs = 0.0; // where the last frame ends: the track's frames' durations summed
    // Every frame in decoding order, what the source's own encoder spent on each; empty when
    // the track's sizes disagree with its times.
    std::vector<StoredFrame> frames;
};
Keyframes video_keyframes(std::string_view file);

// Where the longest track's samples end, in seconds: each track's decoding-time table summed, the
// lengths of what the file holds rather than the durations its headers state. 0 when no track
// has such a table.
double tracks_end_secs(std::string_view file);

} // namespace clipsqueeze::engine

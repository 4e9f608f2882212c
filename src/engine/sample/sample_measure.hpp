// What one encoded sample weighs, read from its MP4 boxes: the video's opening keyframe apart
// from its other frames, the sound, and the container's tables apart from its fixed boxes.
// Pure.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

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

} // namespace clipsqueeze::engine

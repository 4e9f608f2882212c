// The records every part of the engine shares and the page hears of: a video's facts and a job's
// messages. Plain values; their JSON form is written where the channel meets the page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

struct VideoInfo {
    double duration_secs = 0.0;
    std::string codec;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t file_size_bytes = 0;
    std::string file_name;
};

enum class JobStatus { compressing, done, error };

// "compressing", "done" or "error": the status as the page and the log name it.
std::string_view status_name(JobStatus status);

struct CompressProgress {
    JobStatus status = JobStatus::compressing;
    double progress = 0.0;
    std::string speed;
    double out_time_secs = 0.0;
    std::optional<std::string> error;
    std::optional<std::string> output_path;
    // Beyond the six keys the page always had: ffmpeg's own reason for an "error", or where an
    // unfinished file was kept.
    std::optional<std::string> error_detail;
    // Only a compression aimed at a size has passes (1, 2, or 3 for pass 2 run again).
    std::optional<std::uint32_t> pass;
};

// Where a job's messages go, in order: the page's channel, perhaps behind watchers. False when
// the message could not be delivered (the job goes on regardless). Safe to call from any thread.
using ProgressSink = std::function<bool(const CompressProgress& message)>;

} // namespace clipsqueeze::engine

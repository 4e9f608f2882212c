// Reads a video's facts from ffmpeg's "-i" report on standard error plus the file system.
#pragma once

#include "common/app_context.hpp"
#include "engine/records.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

struct VideoStream {
    std::string codec;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The probe's refusal of a report with no usable duration, a path that names no file among them.
inline constexpr std::string_view no_duration_text = "Could not determine video duration";

std::optional<double> parse_duration(std::string_view report);
std::optional<VideoStream> parse_video_stream(std::string_view report);

// How long ffmpeg may take to read a file's facts before it is stopped.
inline constexpr std::chrono::milliseconds probe_time_limit{30000};

struct ShownSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The picture as players show it: the stored size, its sides swapped when the rotation is a
// quarter or three quarters of a turn.
ShownSize shown_size(std::uint32_t stored_width, std::uint32_t stored_height,
                     std::int32_t rotation);

// A source as a job sees it: the page's facts and what decides its re-encoding.
struct ProbedSource {
    VideoInfo info;
    SourceFacts facts;
};

// Who asks: the page's probe runs "-i <file>" alone; a job's own look asks ffmpeg to leave out
// its banner, which no parser reads; a queue's look at a file it lists runs as the page's, in the
// background (EncoderCommand::background), beside the file the queue is compressing.
enum class ProbeRun { page, job, queue };

// As probe_video, with the facts that decide the re-encoding.
std::expected<ProbedSource, std::string>
probe_source(const AppContext& app, const std::string& file_path, ProbeRun run = ProbeRun::page,
             std::chrono::milliseconds time_limit = probe_time_limit);

// What a probe of this program found out about the file at `file_path` with the same ffmpeg,
// while the file has kept its size and time of last change; none otherwise. A job reads the
// facts the page's probe has just made the backend find, instead of asking ffmpeg again. Safe
// from any thread.
std::optional<ProbedSource> recent_probe(const AppContext& app, const std::string& file_path);

// Blocks until ffmpeg has ended, at most about `time_limit`; run it on a task thread. The width
// and height are the picture as it is shown (a phone's portrait clip stored 1920x1080 with a
// quarter turn is 1080x1920). Only an
// absolute local path that names no folder, pipe or device reaches ffmpeg, whose process does
// not outlive this program.
std::expected<VideoInfo, std::string>
probe_video(const AppContext& app, const std::string& file_path,
            std::chrono::milliseconds time_limit = probe_time_limit, ProbeRun run = ProbeRun::page);

// probe_video of a file that was there when the program last looked (a job's input, a finished
// output): where nothing is any more, the duration's text gives way to why_absent's ("The file is
// gone", "The file name is not valid text"); every other failure stays the probe's.
std::expected<VideoInfo, std::string> probe_file_once_seen(const AppContext& app,
                                                           const std::string& file_path);

} // namespace clipsqueeze::engine

// One compression: the ffmpeg argument list, the progress-report reader and the job itself.
#pragma once

#include "common/app_context.hpp"
#include "engine/compress_process.hpp"
#include "engine/records.hpp"
#include "engine/tool_runner.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

struct CompressRequest {
    std::string input_path;
    std::string output_path;
    std::uint32_t quality = 0;
    std::string resolution;
    std::string preset;
    double duration_secs = 0.0;
};

std::uint32_t crf_for_quality(std::uint32_t quality);
// False for a resolution text that could reach beyond the scale filter's height; compress_video
// refuses those before anything starts.
bool is_plain_resolution(std::string_view resolution);
// Both paths go to ffmpeg as "file:" URLs; compress_video checks them first.
std::vector<std::string> compress_arguments(const CompressRequest& request);

// Turns ffmpeg's "-progress" key=value lines into messages. Pure; one per job.
class ProgressReader {
public:
    ProgressReader(double duration_secs, std::string output_path);

    // One StdoutLine's bytes (one or more lines); appends a message per "progress" line.
    void feed(std::string_view bytes, std::vector<CompressProgress>& out);

private:
    double m_duration;
    double m_position = 0.0;
    std::string m_speed;
    std::string m_output_path;
};

CompressProgress error_message(std::string text);

inline constexpr std::string_view cancelled_before_start_text =
    "Compression cancelled before ffmpeg started";

// Hands one message to the page's channel as JSON; a message it cannot take is dropped.
void send_message(const MessageSink& channel, const CompressProgress& message);

// Runs the whole job; sends each message as JSON on `channel`. Fails only when the job cannot
// start: a path that is not an absolute local one, a refused output (the input itself, a folder,
// one that takes no files), or ffmpeg not found or not started. An existing output is written to a
// hidden temporary beside it and renamed over it only when ffmpeg succeeded. Blocks until ffmpeg's
// output has ended: run it on a task thread. `job` is the call's entry in the registry, opened when
// the call arrived.
std::expected<void, std::string> compress_video(const AppContext& app, JobTicket job,
                                                const MessageSink& channel,
                                                const CompressRequest& request);
// As above, with the entry opened now.
std::expected<void, std::string> compress_video(const AppContext& app, CompressProcess& state,
                                                const MessageSink& channel,
                                                const CompressRequest& request);

} // namespace clipsqueeze::engine
